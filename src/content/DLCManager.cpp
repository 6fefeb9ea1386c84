/*
 * Resolves the metadata of content packs and hands out the requests that load or cache the packs
 * themselves. A request calls the metadata overload of Fetch, which takes the shipped record if
 * there is one and otherwise goes through FetchFromServer, AuthenticatedFetchDLC and
 * FetchDlcFromServer, with the cached record as fallback when the token or the server fails.
 * Fetches that arrive during a sign-in wait in authenticatedFetchRequests_ until OnLoginAnswered
 * releases them. The asynchronous metadata steps hold the manager weakly and stop once it is gone.
 * The manager must be owned by a shared_ptr, because each new request is given shared_from_this.
 */
#include "content/DLCManager.h"

#include <atomic>
#include <filesystem>
#include <utility>

#include "accounts/IAuthProvider.h"
#include "accounts/IKLLogin.h"
#include "content/DLCRequest.h"
#include "content/IDLCAnalytics.h"
#include "data/IKLObjectSerializer.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/KLAnalytics.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "frame/Utils.h"
#include "frame/WebRequests.h"
#include "hub/KLApp.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "platform/engine/bundles/BundleCache.h"

namespace kl {
namespace {

// The store's name serves as sub-folder of the records read here and as the store parameter of the
// server query, so they change together. Without a build config it falls back to the Google store.
std::string StoreFolder() {
    auto config = BuildConfig::TryGet();
    return config ? config->StoreString() : ToString(StoreName::Google);
}

bool UseDevelopmentServer() {
    auto config = BuildConfig::TryGet();
    return config && config->IsServerDevEnvironment();
}

// An answer's text for logs and analytics: a record's download address is a credential.
std::string Masked(const std::string& text) {
    KLJson json = KLJson::parse(text, nullptr, false);
    if (json.is_object() && json.contains("url")) {
        json["url"] = "<hidden>";
        return json.dump();
    }
    return text;
}

// The first of an answer and a time-out wins; the other is ignored. Main thread.
struct Race {
    bool decided = false;
    // Weak: the stopwatch's action holds the race.
    std::weak_ptr<KLStopWatch> timeout;
    // Returns true to the first caller only, and stops the stopwatch so that a time-out still
    // pending does not fire after the answer. A stopwatch that is already gone is skipped.
    bool Decide() {
        if (decided) return false;
        decided = true;
        if (auto watch = timeout.lock(); watch && watch->IsActive()) watch->Stop();
        return true;
    }
};

}  // namespace

// The serializer is kept as a plain pointer and not owned, so it must outlive the manager; the
// analytics object is shared with each request.
DLCManager::DLCManager(IKLObjectSerializer* objectSerializer, std::shared_ptr<IDLCAnalytics> dlcAnalytics)
    : objectSerializer_(Extensions::ThrowIfNull(objectSerializer, "objectSerializer")),
      dlcAnalytics_(Extensions::ThrowIfNull(std::move(dlcAnalytics), "dlcAnalytics")) {}

DLCManager::~DLCManager() = default;

std::shared_ptr<DLCRequest> DLCManager::Fetch(const std::string& dlcName, const std::string& variant, BundleCallback callback) {
    // The request sits in runningRequests_ and owns this callback, so a strong pointer here would
    // let manager and request keep each other alive.
    std::weak_ptr<DLCManager> weak = weak_from_this();
    auto wrapped = [callback = std::move(callback), weak](const std::shared_ptr<engine::AssetBundle>& bundle) {
        if (callback) callback(bundle);
        auto self = weak.lock();
        // The hook is looked up when the bundle arrives, so it can be set after the fetch began.
        // It also runs with a null bundle when the request failed.
        if (self && self->OnFetchAssetBundle) self->OnFetchAssetBundle(bundle);
    };
    return DLCRequest::Create(dlcName, variant, std::move(wrapped), shared_from_this(), dlcAnalytics_);
}

std::shared_ptr<DLCRequest> DLCManager::Fetch(const std::string& dlcName, BundleCallback callback) {
    return Fetch(dlcName, std::string(), std::move(callback));
}

std::shared_ptr<DLCRequest> DLCManager::EnsureCached(const std::string& dlcName, const std::string& variant,
                                                     CachedCallback callback) {
    return DLCRequest::CreateCacheOnly(dlcName, variant, std::move(callback), shared_from_this(), dlcAnalytics_);
}

// Finds the bundle through its cached record, which holds the address and version that the
// versioned cache asks for, so the record must be read before it is deleted. Without a valid
// record nothing is removed. The callback runs in either case, also when deleting the record
// failed.
void DLCManager::DeleteFromCache(const std::string& dlcName, const std::string& variant, std::function<void()> callback) {
    std::shared_ptr<const DLCMetadata> cached = FetchFromCache(dlcName, variant);
    if (cached) {
        // Straight from the versioned cache: nothing is downloaded to be thrown away.
        engine::BundleCache::ClearCachedVersion(cached->Url, *cached->Version());
        if (auto removed = DLCMetadata::DeleteFromDataPath(dlcName, variant); !removed) {
            Extensions::LogError(*this, "Could not delete the cached metadata of {0}{1}: {2}", dlcName, variant, removed.Error());
        }
    }
    if (callback) callback();
}

void DLCManager::DeleteFromCache(const std::string& dlcName, std::function<void()> callback) {
    DeleteFromCache(dlcName, std::string(), std::move(callback));
}

std::string DLCManager::LocalPath() {
    // Filled on first use. An empty path given to SetLocalPath therefore brings the packaged-files
    // folder back on the next call.
    if (localPath_.empty()) localPath_ = engine::Application::streamingAssetsPath();
    return localPath_;
}

void DLCManager::SetLocalPath(const std::string& path) {
    if (!BuildConfig::DebugBuild()) {
        Extensions::LogWarning(*this, "Cant set dlc local path on release builds!");
        return;
    }
    localPath_ = path;
}

// Shipped, server and cached records all pass through here: a parse error, a missing member or a
// failed validity check gives null. Callers rely on this when they dereference Version() and Crc()
// unchecked.
std::shared_ptr<const DLCMetadata> DLCManager::DeserializeFromJson(const std::string& text) {
    try {
        auto metadata = std::make_shared<DLCMetadata>(objectSerializer_->DeserializeFromJson<DLCMetadata>(text));
        if (metadata->IsInvalid()) return nullptr;
        return metadata;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void DLCManager::IsDLCOnDisk(const std::string& dlcName, const std::string& variant, const std::function<void(bool)>& callback) {
    auto fileName = DLCMetadata::CacheFileName(dlcName, variant);
    if (!fileName) {
        if (callback) callback(false);
        return;
    }
    if (LocalPath() == engine::Application::streamingAssetsPath()) {
        Utils::isFileInStreamingAssets(Utils::CombinePath({StoreFolder(), *fileName}), callback);
        return;
    }
    std::error_code ec;
    bool exists = std::filesystem::is_regular_file(std::filesystem::path(LocalPath()) / StoreFolder() / *fileName, ec);
    if (callback) callback(exists);
}

std::shared_ptr<const DLCMetadata> DLCManager::FetchFromPath(const std::string& folder, const std::string& folderLabel,
                                                             const std::string& dlcName, const std::string& variant) {
    auto fileName = DLCMetadata::CacheFileName(dlcName, variant);
    if (!fileName) return nullptr;
    const std::filesystem::path path = std::filesystem::path(folder) / StoreFolder() / *fileName;
    std::error_code ec;
    // A missing file is an ordinary miss and returns null without a log entry; a file that exists
    // but holds no valid record is logged as an error.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    std::optional<std::string> text = Utils::ReadTextFile(path.string());
    std::shared_ptr<const DLCMetadata> metadata = text ? DeserializeFromJson(*text) : nullptr;
    if (metadata) {
        Extensions::Log(*this, SUCCESS_LOG, folderLabel, metadata->ToString());
    } else {
        Extensions::LogError(*this, ERROR_LOG, dlcName + variant, folderLabel);
    }
    return metadata;
}

std::shared_ptr<const DLCMetadata> DLCManager::FetchFromCache(const std::string& dlcName, const std::string& variant) {
    return FetchFromPath(engine::Application::persistentDataPath(), engine::Application::persistentDataPath(), dlcName, variant);
}

void DLCManager::Fetch(const std::string& dlcName, const std::string& variant, MetadataCallback callback) {
    // IsDLCOnDisk answers false for a refused name, so without this check such a name would go on
    // to the server.
    if (!DLCMetadata::CacheFileName(dlcName, variant)) {
        Extensions::LogError(*this, "Not a content-pack name: {0}{1}", dlcName, variant);
        if (callback) callback(nullptr);
        return;
    }
    std::weak_ptr<DLCManager> weak = weak_from_this();
    IsDLCOnDisk(dlcName, variant, [weak, dlcName, variant, callback](bool onDisk) {
        auto self = weak.lock();
        if (!self) return;
        // A shipped record wins: server and cache are not asked, even if the shipped one turns out
        // to be invalid and the callback gets null.
        if (!onDisk) {
            self->FetchFromServer(dlcName, variant, callback);
            return;
        }
        std::shared_ptr<const DLCMetadata> metadata;
        if (self->LocalPath() == engine::Application::streamingAssetsPath()) {
            auto fileName = *DLCMetadata::CacheFileName(dlcName, variant);
            // The lambda writes to the local metadata by reference, and the value is used right
            // after the call, so the read must call back before it returns.
            Utils::ReadFileInStreamingAssets(Utils::CombinePath({StoreFolder(), fileName}), [&](const std::string& text) {
                metadata = self->DeserializeFromJson(text);
                if (metadata) {
                    Extensions::Log(*self, SUCCESS_LOG, "Streaming Assets", metadata->ToString());
                } else {
                    Extensions::LogError(*self, ERROR_LOG, dlcName + variant, "Streaming Assets");
                }
            });
        } else {
            metadata = self->FetchFromPath(self->LocalPath(), self->LocalPath(), dlcName, variant);
        }
        if (callback) callback(metadata);
    });
}

void DLCManager::FetchFromServer(const std::string& dlcName, const std::string& variant, MetadataCallback callback) {
    std::weak_ptr<DLCManager> weak = weak_from_this();
    Fetcher routine = [weak, dlcName, variant, callback] {
        if (auto self = weak.lock()) self->AuthenticatedFetchDLC(dlcName, variant, callback);
    };
    // A sign-in is already under way: the fetch waits for its answer instead of starting a second
    // one.
    if (isLoggingIn_) {
        authenticatedFetchRequests_.push_back(std::move(routine));
        return;
    }
    IAuthProvider* auth = KLApp::Auth();
    if (auth != nullptr && auth->GetGameUserId().empty() && KLApp::Login() != nullptr) {
        isLoggingIn_ = true;
        authenticatedFetchRequests_.push_back(std::move(routine));
        auto answered = std::make_shared<Race>();
        auto onAnswer = [weak, answered] {
            // Each sign-in has its own race, so an answer that comes after the time-out cannot end
            // a later sign-in.
            if (!answered->Decide()) return;
            if (auto self = weak.lock()) self->OnLoginAnswered();
        };
        // The sign-in may never answer; the fetches go on without it after the same bound.
        answered->timeout = KLTimer::RunWithDelay(TOKEN_TIMEOUT_SECONDS * 2, onAnswer, 1);
        // The login's result is ignored; whether a token can be had is settled afterwards in
        // AuthenticatedFetchDLC. Enqueue brings the answer to the main thread, where the race and
        // isLoggingIn_ are used.
        KLApp::Login()->Login([onAnswer](bool, const std::string&, Providers) { async::MainThreadDispatcher::Enqueue(onAnswer); },
                              Providers::Firebase);
        return;
    }
    async::MainThreadDispatcher::Enqueue(std::move(routine));
}

// The flag is cleared and the list emptied before the routines are queued, so a later fetch starts
// afresh. The routines enter at AuthenticatedFetchDLC, past the sign-in check, so a failed sign-in
// does not send them round again.
void DLCManager::OnLoginAnswered() {
    isLoggingIn_ = false;
    std::vector<Fetcher> waiting;
    waiting.swap(authenticatedFetchRequests_);
    for (auto& routine : waiting) async::MainThreadDispatcher::Enqueue(std::move(routine));
}

// Gets a token and passes it to the server fetch. The token answer and the 15-second time-out
// compete in one race, so only one of them is acted on: a token that arrives after the time-out is
// dropped, because the cached record has already been used.
void DLCManager::AuthenticatedFetchDLC(const std::string& dlcName, const std::string& variant, MetadataCallback callback) {
    std::weak_ptr<DLCManager> weak = weak_from_this();
    IAuthProvider* auth = KLApp::Auth();
    auto useCache = [weak, dlcName, variant, callback](const std::string& why) {
        auto self = weak.lock();
        if (!self) return;
        Extensions::LogWarning(*self, "No identity token for the metadata of {0}{1} ({2}); getting metadata from cache.", dlcName,
                               variant, why);
        if (callback) callback(self->FetchFromCache(dlcName, variant));
    };
    if (auth == nullptr) {
        useCache("no authentication module");
        return;
    }
    auto answered = std::make_shared<Race>();
    answered->timeout = KLTimer::RunWithDelay(
        TOKEN_TIMEOUT_SECONDS,
        [answered, useCache] {
            if (answered->Decide()) useCache("the token request did not answer in time");
        },
        1);
    // May answer on a worker thread, or inside this call: the work goes to the main thread.
    auth->GetGameIdToken(
        [weak, answered, dlcName, variant, callback, useCache](const KLAuthResult& result) {
            // A success with an empty token counts as a failure, so the server is not asked with
            // an empty token header.
            bool ok = result.Success && !result.Token.empty();
            std::string token = ok ? result.Token : std::string();
            async::MainThreadDispatcher::Enqueue([weak, answered, dlcName, variant, callback, useCache, ok, token] {
                if (!answered->Decide()) return;
                auto self = weak.lock();
                if (!self) return;
                if (!ok) {
                    useCache("the token request failed");
                    return;
                }
                self->FetchDlcFromServer(dlcName, variant, token, callback);
            });
        },
        Providers::Firebase);
}

void DLCManager::FetchDlcFromServer(const std::string& dlcName, const std::string& variant, const std::string& token,
                                    MetadataCallback callback) {
    const std::string key = dlcName + variant;
    WebRequests::HeaderMap headers = {{"X-Kelvo-Bundle-Id", engine::Application::identifier()},
                                      {"x-kelvo-game-user-id-token", token}};
    const std::string pathAndQuery =
        WebRequests::FormatPath("/dlc/v1/dlcs/{0}/download?store={1}&scale-suffix=default", key, StoreFolder());
    const std::chrono::nanoseconds start = engine::Time::Monotonic();
    std::weak_ptr<DLCManager> weak = weak_from_this();
    WebRequests::GetRequestKLServer(
        pathAndQuery, headers,
        [weak, dlcName, variant, key, pathAndQuery, start, callback](engine::HttpRequest& request) {
            auto self = weak.lock();
            if (!self) return;
            const double seconds = std::chrono::duration<double>(engine::Time::Monotonic() - start).count();
            const std::string code = std::to_string(request.ResponseCode());
            const std::string body = request.Text();
            // The transport's error text comes first; otherwise the masked body is used, so the
            // address in a good record does not reach logs or analytics.
            const std::string status = request.Error().empty() ? Masked(body) : request.Error();
            std::shared_ptr<const DLCMetadata> result;
            if (WebRequests::HasError(request)) {
                Extensions::LogError(*self, "Failed fetching metadata of dlc [{0}] with error: {1} {2}\n {3}", key, code, status,
                                     pathAndQuery);
                result = self->FetchFromCache(dlcName, variant);
            } else {
                // A response without a request error still has to hold a valid record; if it does
                // not, the cached one is used, as after a failed request.
                result = self->DeserializeFromJson(body);
                if (result) {
                    Extensions::Log(*self, SUCCESS_LOG, "server", result->ToString());
                } else {
                    if (request.ResponseCode() == 200) {
                        Extensions::LogError(*self,
                                             "Server returned success (200 OK) but no valid metadata of dlc [{0}] was found: {1}",
                                             key, Masked(body));
                    }
                    Extensions::Log(*self, "Getting metadata from cache.");
                    result = self->FetchFromCache(dlcName, variant);
                }
            }
            if (callback) callback(result);
            // Reported after the callback, for failures too. The seconds were taken when the
            // answer arrived, so the callback's own time is not in them.
            self->dlcAnalytics_->LogMetadataDownload(key, KLAnalytics::GenerateUniqueString(), seconds, code, status);
        },
        UseDevelopmentServer(), METADATA_TIMEOUT_SECONDS, weak);
}

}  // namespace kl
