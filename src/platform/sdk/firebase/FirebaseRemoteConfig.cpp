/*
 * Fetches key/value settings over HTTP and serves them in two stages: a fetch only fills fetched_,
 * and ActivateFetched moves that into active_ and stores it on disk. GetValue looks in the active
 * values first, then in the defaults. A fetch runs from FetchAsync through StartFetch on the main
 * thread to FinishFetch, which updates the info under the lock and completes the task from a
 * worker. The instance's mutex guards its values, settings and queue of held fetches; the service
 * address has a separate static lock.
 */
#include "platform/sdk/firebase/FirebaseRemoteConfig.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/async/WorkerPool.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/ResetRegistry.h"
#include "platform/base/StringUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/http/HttpRequest.h"

namespace firebase::remote_config {

namespace {

constexpr const char* STORE_FILE = "firebase/remote_config.json";
constexpr long TOO_MANY_REQUESTS = 429;

struct Address {
    std::mutex mutex;
    std::string value;
};

Address& TheAddress() {
    static Address address;
    return address;
}

std::filesystem::path StorePath(const std::string& folder) { return std::filesystem::path(folder) / STORE_FILE; }

// The values of a document {"entries": {key: text}}: a string member is its text, any other
// member its compact JSON. None when the document has no such object.
std::optional<std::map<std::string, std::string>> ReadEntries(const nlohmann::json& document, const char* member) {
    if (!document.is_object()) return std::nullopt;
    auto entries = document.find(member);
    if (entries == document.end() || !entries->is_object()) return std::nullopt;
    std::map<std::string, std::string> values;
    // A member "on" is kept as on, without quotes, while 5 becomes "5" and {"a": 1} becomes
    // "{"a":1}". Callers therefore always parse text, whatever type the service sent.
    for (const auto& [key, value] : entries->items()) values[key] = value.is_string() ? value.get<std::string>() : value.dump();
    return values;
}

std::int64_t VersionOf(const nlohmann::json& document) {
    auto version = document.find("templateVersion");
    // A version that is missing or not an integer, such as "7" in quotes, counts as 0 and does not
    // spoil the fetch.
    return version != document.end() && version->is_number_integer() ? version->get<std::int64_t>() : 0;
}

}  // namespace

const char* ToString(ValueSource source) {
    switch (source) {
        case ValueSource::StaticValue:
            return "StaticValue";
        case ValueSource::RemoteValue:
            return "RemoteValue";
        case ValueSource::DefaultValue:
            return "DefaultValue";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return "StaticValue";
}

const char* ToString(LastFetchStatus status) {
    switch (status) {
        case LastFetchStatus::Success:
            return "Success";
        case LastFetchStatus::Failure:
            return "Failure";
        case LastFetchStatus::Pending:
            return "Pending";
    }
    return "Pending";
}

const char* ToString(FetchFailureReason reason) {
    switch (reason) {
        case FetchFailureReason::Invalid:
            return "Invalid";
        case FetchFailureReason::Throttled:
            return "Throttled";
        case FetchFailureReason::Error:
            return "Error";
    }
    return "Invalid";
}

// Case is ignored, so "Yes" and "TRUE" are true; other text, including "2" and the empty string,
// is false.
bool ConfigValue::BooleanValue() const {
    for (const char* word : {"1", "true", "t", "yes", "y", "on"}) {
        if (base::EqualsIgnoreCase(text_, word)) return true;
    }
    return false;
}

double ConfigValue::DoubleValue() const {
    double value = 0;
    auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    // The whole text must be a number: "1.5" gives 1.5, but "1.5s", " 2" and empty text give 0.
    // Parsing does not depend on the locale, so the decimal separator is always a point.
    return error == std::errc() && end == text_.data() + text_.size() ? value : 0.0;
}

FirebaseRemoteConfig& FirebaseRemoteConfig::DefaultInstance() {
    static FirebaseRemoteConfig instance;
    return instance;
}

void FirebaseRemoteConfig::SetDefaults(const std::map<std::string, std::string>& defaults) {
    callLog_.Record("SetDefaults", {{"count", std::to_string(defaults.size())}});
    std::lock_guard lock(mutex_);
    // Replaces the whole set rather than merging: a key absent from the new map loses its default.
    defaults_ = defaults;
}

// The caller holds mutex_. Fetched values and defaults are left alone when the folder changes;
// only the active values belong to a folder.
void FirebaseRemoteConfig::EnsureLoaded() {
    std::string folder = engine::Application::persistentDataPath();
    if (loadedFrom_ && *loadedFrom_ == folder) return;
    // Recorded before the file is read, so a missing or unreadable file is tried once per folder
    // and not again on every GetValue.
    loadedFrom_ = folder;
    active_.clear();
    if (folder.empty()) return;
    std::ifstream in(StorePath(folder));
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    auto document = nlohmann::json::parse(text.str(), nullptr, false);
    auto values = ReadEntries(document, "entries");
    if (!values) {
        engine::Log::Warning("[FirebaseRemoteConfig] The stored values are unreadable; starting without them");
        return;
    }
    active_ = std::move(*values);
}

ConfigValue FirebaseRemoteConfig::GetValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    EnsureLoaded();
    // A remote value wins over a default even when its text is empty; presence of the key decides.
    if (auto found = active_.find(key); found != active_.end()) return ConfigValue(found->second, ValueSource::RemoteValue);
    if (auto found = defaults_.find(key); found != defaults_.end()) return ConfigValue(found->second, ValueSource::DefaultValue);
    return ConfigValue();
}

ConfigInfo FirebaseRemoteConfig::Info() const {
    // The copy is made under the lock, so a fetch finishing on another thread cannot leave the
    // status and the reason half updated in it.
    std::lock_guard lock(mutex_);
    return info_;
}

ConfigSettings FirebaseRemoteConfig::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void FirebaseRemoteConfig::SetSettings(ConfigSettings settings) {
    callLog_.Record("SetSettings", {{"developerMode", settings.isDeveloperMode ? "true" : "false"}});
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

bool FirebaseRemoteConfig::ActivateFetched() {
    callLog_.Record("ActivateFetched");
    std::string folder;
    nlohmann::json stored;
    {
        std::lock_guard lock(mutex_);
        // Loading first matters: otherwise the next GetValue could read the old file and overwrite
        // the values activated here.
        EnsureLoaded();
        if (!fetched_) return false;
        active_ = std::move(*fetched_);
        // A moved-from map still leaves the optional engaged, so it is reset; a second call
        // without a new fetch then returns false.
        fetched_.reset();
        folder = *loadedFrom_;
        // A snapshot taken under the lock, so the file can be written after it is released without
        // blocking readers.
        stored = {{"entries", active_}, {"templateVersion", info_.templateVersion}};
    }
    if (!folder.empty()) {
        auto written = base::WriteFileAtomically(StorePath(folder), stored.dump(), {.ownerOnly = true, .createFolders = true});
        // A failed write is only logged: the values are already active in memory, and the call
        // still returns true.
        if (!written) engine::Log::Warning("[FirebaseRemoteConfig] The active values were not stored: " + written.Error());
    }
    return true;
}

async::SdkTask<void> FirebaseRemoteConfig::FetchAsync() {
    callLog_.Record("FetchAsync");
    async::SdkTaskCompletionSource<void> source;
    {
        std::lock_guard lock(mutex_);
        if (hold_) {
            // A held fetch has not read the service address yet; it uses the one set when it is
            // released.
            held_.push_back(source);
            return source.Task();
        }
    }
    StartFetch(source);
    return source.Task();
}

void FirebaseRemoteConfig::StartFetch(async::SdkTaskCompletionSource<void> source) {
    std::string address = ServiceAddress();
    if (address.empty()) {
        // With no address no request is made; the fetch ends as a transport failure with status 0,
        // and its task still completes on a worker.
        FinishFetch(source, 0, true, {});
        return;
    }
    auto send = [this, source, address] {
        auto request = engine::HttpRequest::Get(address + "/remote-config/v1/projects/" + PROJECT + "/values");
        request->SetRequestHeader("Accept", "application/json");
        request->SetTimeout(FETCH_TIMEOUT_SECONDS);
        request->Send([this, source](engine::HttpRequest& done) {
            // An HTTP status error means the service did answer, so it is not a transport failure.
            // A 404 arrives in FinishFetch as status 404 with transport false and is reported by
            // its number.
            bool transport =
                done.ErrorKind() != engine::HttpErrorKind::None && done.ErrorKind() != engine::HttpErrorKind::HttpStatus;
            FinishFetch(source, done.ResponseCode(), transport, done.HasError() ? std::string() : done.Text());
        });
    };
    // The engine's HTTP client lives on the main thread.
    if (engine::Engine::IsMainThread()) {
        send();
    } else {
        engine::MainThreadQueue::Post(std::move(send));
    }
}

// Must be called without mutex_ held, since it locks it. The outcome is settled under the lock
// before the task is completed, so a continuation that reads Info sees this fetch or a later one.
void FirebaseRemoteConfig::FinishFetch(const async::SdkTaskCompletionSource<void>& source, long status, bool transportError,
                                       const std::string& body) {
    std::optional<std::string> failure;
    {
        std::lock_guard lock(mutex_);
        if (transportError || status >= 400) {
            info_.lastFetchStatus = LastFetchStatus::Failure;
            // 429 gives Throttled; a 503 or a lost connection gives Error. The reason is not
            // cleared by a later success, so it means something only while the status is Failure.
            info_.lastFetchFailureReason =
                status == TOO_MANY_REQUESTS ? FetchFailureReason::Throttled : FetchFailureReason::Error;
            failure = transportError ? std::string("The remote-configuration service could not be reached.")
                                     : "The remote-configuration service answered " + std::to_string(status) + ".";
        } else {
            auto document = nlohmann::json::parse(body, nullptr, false);
            auto values = ReadEntries(document, "entries");
            if (values) {
                // Replaces an earlier fetch that was not activated; GetValue keeps answering from
                // the old active values until ActivateFetched.
                fetched_ = std::move(*values);
                info_.lastFetchStatus = LastFetchStatus::Success;
                info_.templateVersion = VersionOf(document);
            } else {
                // An unreadable answer leaves failure unset, so the task succeeds and only Info
                // shows Invalid. Values fetched earlier and the template version stay as they
                // were.
                info_.lastFetchStatus = LastFetchStatus::Failure;
                info_.lastFetchFailureReason = FetchFailureReason::Invalid;
            }
        }
    }
    // Tasks of the stand-in end on a worker, as the real SDK's do.
    async::WorkerPool::Shared().Post([source, failure] {
        if (failure) {
            source.TrySetException(std::make_exception_ptr(RemoteConfigException(*failure)));
        } else {
            source.TrySetResult();
        }
    });
}

void FirebaseRemoteConfig::HoldFetches(bool hold) {
    std::lock_guard lock(mutex_);
    // Passing false lets new fetches through but does not start those already queued;
    // ReleaseFetches does that.
    hold_ = hold;
}

void FirebaseRemoteConfig::ReleaseFetches() {
    std::vector<async::SdkTaskCompletionSource<void>> held;
    {
        std::lock_guard lock(mutex_);
        hold_ = false;
        // Taken out under the lock and started after it: with no address set, StartFetch runs
        // FinishFetch at once, which locks mutex_ itself.
        held.swap(held_);
    }
    for (auto& source : held) StartFetch(source);
}

void FirebaseRemoteConfig::SetServiceAddress(std::string baseAddress) {
    while (!baseAddress.empty() && baseAddress.back() == '/') baseAddress.pop_back();
    // Trailing slashes are already gone, because StartFetch appends a path that begins with one.
    std::lock_guard lock(TheAddress().mutex);
    TheAddress().value = std::move(baseAddress);
}

std::string FirebaseRemoteConfig::ServiceAddress() {
    std::lock_guard lock(TheAddress().mutex);
    return TheAddress().value;
}

void FirebaseRemoteConfig::Reset() {
    std::lock_guard lock(mutex_);
    // Makes the next read go back to disk; the stored file itself is not touched, so activated
    // values return if the folder is the same.
    loadedFrom_.reset();
    defaults_.clear();
    active_.clear();
    fetched_.reset();
    info_ = {};
    settings_ = {};
    hold_ = false;
    held_.clear();
    callLog_.Clear();
}

void FirebaseRemoteConfig::ResetForTests() {
    DefaultInstance().Reset();
    // The address is not part of the instance, so Reset alone would leave it set.
    SetServiceAddress("");
}

}  // namespace firebase::remote_config

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FIREBASEREMOTECONFIG{"FirebaseRemoteConfig",
                                                         [] { firebase::remote_config::FirebaseRemoteConfig::ResetForTests(); }};
}  // namespace
