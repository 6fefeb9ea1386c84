/*
 * Adapts the Firebase Remote Config SDK to the back-end interface. KLRemoteConfig sets the
 * defaults and then calls Fetch; the result moves to the main thread, where FetchCompleted
 * activates the data if the fetch succeeded and then raises OnCompleteFetch. The event is raised
 * after failures too, so that waiting code can go on with the values it has. Reads go straight to
 * the SDK, and this class caches none of them.
 */
#include "engagement/KLRemoteConfigFirebase.h"

#include "engagement/RemoteConfigSystem.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/firebase/FirebaseRemoteConfig.h"

namespace kl {

using firebase::remote_config::FirebaseRemoteConfig;
using firebase::remote_config::LastFetchStatus;
using firebase::remote_config::ValueSource;

KLRemoteConfigFirebase::KLRemoteConfigFirebase() : KLRemoteConfigFirebase(FirebaseRemoteConfig::DefaultInstance()) {
    // An address that is already set is kept. Without a build configuration it stays empty.
    if (FirebaseRemoteConfig::ServiceAddress().empty()) {
        if (auto config = BuildConfig::TryGet()) {
            FirebaseRemoteConfig::SetServiceAddress(config->IsServerDevEnvironment() ? config->DevelopmentServerAddress()
                                                                                     : config->ProductionServerAddress());
        }
    }
}

// Holds a reference, so the SDK object must outlive this one.
KLRemoteConfigFirebase::KLRemoteConfigFirebase(FirebaseRemoteConfig& sdk) : sdk_(sdk) {}

// From here on the SDK knows the shipped keys, and HasKeyValue is true for them even before a
// fetch.
void KLRemoteConfigFirebase::LoadAndSetRemoteConfigDefaultValues() { sdk_.SetDefaults(*RemoteConfigSystem::GetDefaultValues()); }

void KLRemoteConfigFirebase::Fetch() {
    std::weak_ptr<KLRemoteConfigFirebase> weak = weak_from_this();
    // The task is copied into the queued call, since the reference is the callback's own. The weak
    // pointer is locked only on the main thread, and a back-end released meanwhile is skipped.
    sdk_.FetchAsync().ContinueWith([weak](const async::SdkTask<void>& task) {
        async::MainThreadDispatcher::Enqueue([weak, task] {
            if (auto self = weak.lock()) self->FetchCompleted(task);
        });
    });
}

void KLRemoteConfigFirebase::FetchCompleted(const async::SdkTask<void>& task) {
    if (task.IsCanceled()) {
        KLDebug::LogError("Fetch canceled.");
    } else if (task.IsFaulted()) {
        KLDebug::LogError(
            Extensions::FormatInvariant("Fetch encountered an error: {0}.", engine::ExceptionText(task.Exception())));
        // A faulted task can carry several failures; each is logged, and a null entry is noted
        // without ending the loop.
        for (const auto& inner : task.Exceptions()) {
            if (!inner) {
                KLDebug::LogError("Inner Exception is null.");
                continue;
            }
            // This platform keeps neither stack traces nor help links in its failures.
            KLDebug::LogError(Extensions::FormatInvariant("Inner exception Message: {0}. Stack trace: {1}. Help link {2}",
                                                          engine::ExceptionText(inner), "", ""));
        }
    } else {
        KLDebug::Log("Fetch completed successfully.");
        ApplyFetchedData();
    }
    // Raised after the data is applied, so that handlers already read the new values.
    if (onCompleteFetch_.HasSubscribers()) {
        KLDebug::Log("Executing OnCompleteFetch");
        onCompleteFetch_.Raise(*this, RemoteConfigFetchEventArgs{});
    }
}

// A task that ended without an exception is not proof of new data, so the SDK's own status
// decides. Only Success activates; after Failure or Pending the values in use stay as they were.
void KLRemoteConfigFirebase::ApplyFetchedData() {
    KLDebug::Log({"Applying fetched data ..."});
    auto info = sdk_.Info();
    switch (info.lastFetchStatus) {
        case LastFetchStatus::Success:
            sdk_.ActivateFetched();
            KLDebug::Log("Remote data is available now.");
            break;
        case LastFetchStatus::Failure:
            KLDebug::Log(Extensions::FormatInvariant("Fetch failed. Failure reason: {0}",
                                                     firebase::remote_config::ToString(info.lastFetchFailureReason)));
            break;
        case LastFetchStatus::Pending:
            KLDebug::Log("Fetch status is pending.");
            break;
    }
}

void KLRemoteConfigFirebase::SetDeveloperMode() {
    // Settings are read, changed and written back whole, so the other settings keep their values.
    auto settings = sdk_.Settings();
    settings.isDeveloperMode = true;
    sdk_.SetSettings(settings);
}

// StaticValue marks a key that has neither a fetched nor a default value. A shipped default
// therefore counts as present, and KLRemoteConfig::GetRemoteValue may return it as the remote
// value.
bool KLRemoteConfigFirebase::HasKeyValue(const std::string& key) {
    return sdk_.GetValue(key).Source() != ValueSource::StaticValue;
}

std::string KLRemoteConfigFirebase::GetStringValue(const std::string& key) { return sdk_.GetValue(key).StringValue(); }

bool KLRemoteConfigFirebase::GetBooleanValue(const std::string& key) { return sdk_.GetValue(key).BooleanValue(); }

double KLRemoteConfigFirebase::GetDoubleValue(const std::string& key) { return sdk_.GetValue(key).DoubleValue(); }

}  // namespace kl
