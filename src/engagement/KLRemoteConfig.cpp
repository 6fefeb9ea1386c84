/*
 * Starts a fetch and a time-out side by side and lets whichever ends first make the module ready
 * through DispachFetchCompleteEvent. Reads do not wait for that: GetValue asks the back-end on
 * each call and combines its answer with the shipped defaults. Initialize has to run before reads
 * give values, as it loads the defaults and makes the back-end. The back-end and the ready flag
 * outlive Shutdown, so a second Initialize fetches again without announcing readiness again.
 */
#include "engagement/KLRemoteConfig.h"

#include "engagement/KLRemoteConfigFirebase.h"
#include "engagement/RemoteConfigFallbackStrategy.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "hub/KLApp.h"
#include "platform/engine/Application.h"

namespace kl {

KLRemoteConfig::KLRemoteConfig(std::shared_ptr<IUserPropertyManager> userProperties, SystemFactory createSystem)
    : userProperties_(std::move(userProperties)), createSystem_(std::move(createSystem)) {
    // Only the factory is set here; the Firebase object is made by the first Initialize in a
    // playing application.
    if (!createSystem_) createSystem_ = [] { return std::make_shared<KLRemoteConfigFirebase>(); };
}

KLRemoteConfig::~KLRemoteConfig() = default;

KLRemoteConfig* KLRemoteConfig::Instance() {
    // The cast gives null when the registered module is of another type.
    return KLApp::IsInitialized() ? dynamic_cast<KLRemoteConfig*>(KLApp::RemoteConfig()) : nullptr;
}

void KLRemoteConfig::Initialize() {
    // A new time-out for this run; the one of an earlier run no longer counts.
    if (timeoutTimer && timeoutTimer->IsActive()) timeoutTimer->Stop();
    lifetime_.Renew();
    auto alive = lifetime_.Token();
    timeoutTimer = KLTimer::RunWithDelay(
        TIMEOUT_LIMIT,
        [this, alive] {
            if (alive.IsAlive()) DispachFetchCompleteEvent(true);
        },
        1);
    defaultValues = RemoteConfigSystem::GetDefaultValues();

    if (engine::Application::isPlaying()) {
        if (remoteConfigSystems.empty()) remoteConfigSystems.push_back(createSystem_());
        // Old subscriptions go first, otherwise a repeated Initialize would handle each completion
        // more than once.
        fetchSubscriptions_.clear();
        for (const auto& system : remoteConfigSystems) {
            // The order matters: the handler is attached and the defaults are set before the fetch
            // that may complete.
            fetchSubscriptions_.emplace_back(system->OnCompleteFetch().Subscribe(
                [this, alive](IRemoteConfigSystem& sender, const RemoteConfigFetchEventArgs& args) {
                    if (alive.IsAlive()) OnFetchComplete(sender, args);
                }));
            system->LoadAndSetRemoteConfigDefaultValues();
            system->Fetch();
        }
    }
    // With no back-end there is nothing to wait for, so the module is ready at once on the
    // defaults.
    if (remoteConfigSystems.empty()) DispachFetchCompleteEvent(false);
}

void KLRemoteConfig::Shutdown() {
    fetchSubscriptions_.clear();
    if (timeoutTimer && timeoutTimer->IsActive()) timeoutTimer->Stop();
    timeoutTimer.reset();
    lifetime_.Renew();
}

void KLRemoteConfig::OnFetchComplete(IRemoteConfigSystem&, const RemoteConfigFetchEventArgs&) {
    DispachFetchCompleteEvent(false);
}

// The loser of the race returns at the first line. A fetch that ends after the time-out raises
// nothing here, but GetValue sees its values once the back-end has activated them.
void KLRemoteConfig::DispachFetchCompleteEvent(bool timeout) {
    if (initialized) return;
    KLDebug::Log(Extensions::FormatInvariant("Fetch Completed. Timeout: {0}.", timeout));
    if (timeout) KLDebug::LogWarning("[KLRemoteConfig] Timeout, move on.");
    SetExperimentUserProperty();
    // Set after the user properties and before the event, so that a handler finds both the
    // properties sent and Initialized() true.
    initialized = true;
    KLDebug::Log(std::string("Initialized: ") + "True");
    finishedInitialization_.Raise();
}

// Handles experiment_1 to experiment_4. One without a value is still sent, as "empty".
void KLRemoteConfig::SetExperimentUserProperty() {
    // The hub is asked at the time of use, not in the constructor.
    auto properties = userProperties_ ? userProperties_ : KLAnalyticsHub::UserPropertyManager();
    for (int i = 1; i <= MAX_EXPERIMENTS; ++i) {
        std::string name = Extensions::FormatInvariant(EXPERIMENT_KEY_TEMPLATE, i);
        std::string text = GetValue(name);
        // The same quoting rule as every typed read: "A" and A are both the value A.
        std::string value = text.empty() ? std::string(EMPTY_EXPERIMENT) : ReadRemoteValue<std::string>(text).ValueOr(text);
        if (properties) properties->SetUserProperty(name, value);
    }
}

// Before Initialize the reference is to a static empty map, so callers need no null check.
const RemoteConfigSystem::DefaultValues& KLRemoteConfig::DefaultValues() const {
    static const RemoteConfigSystem::DefaultValues NONE;
    return defaultValues ? *defaultValues : NONE;
}

// Keeps a missing key apart from one with an empty value: GetDefaultValue logs an error only for
// the missing one.
std::optional<std::string> KLRemoteConfig::TryGetDefaultValue(const std::string& key) const {
    const auto& values = DefaultValues();
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::string KLRemoteConfig::GetDefaultValue(const std::string& key) {
    auto value = TryGetDefaultValue(key);
    if (!value) {
        KLDebug::LogError(Extensions::FormatInvariant("{0} key not found in default values!", key));
        return {};
    }
    return *value;
}

std::string KLRemoteConfig::GetRemoteValue(const std::string& key) {
    for (const auto& system : remoteConfigSystems) {
        if (system->HasKeyValue(key)) return system->GetStringValue(key);
    }
    return {};
}

// A remote value that is empty counts as absent and gives the default. When Complement finds no
// usable combination the result is empty, not the raw remote text. A key missing on both sides
// gives an empty text and a logged error.
std::string KLRemoteConfig::GetValue(const std::string& key) {
    std::string remote = GetRemoteValue(key);
    std::string fallback = TryGetDefaultValue(key).value_or(std::string());
    if (!remote.empty()) {
        auto combined = RemoteConfigFallbackStrategy::Complement(remote, fallback);
        if (combined) return *combined;
        KLDebug::LogError(
            Extensions::FormatInvariant("[RemoteConfig] Remote and default values of {0} are both malformed.", key));
        return {};
    }
    KLDebug::Log(Extensions::FormatInvariant("{0} key not found in remote falling back to default", key));
    if (fallback.empty()) KLDebug::LogError(Extensions::FormatInvariant("{0} key not found in default values!", key));
    return fallback;
}

// Reaches only back-ends that exist already; before the first Initialize the list is empty and the
// call does nothing.
void KLRemoteConfig::SetDeveloperMode() {
    for (const auto& system : remoteConfigSystems) system->SetDeveloperMode();
}

}  // namespace kl
