#pragma once
// Stand-in of the remote-configuration SDK: defaults handed over by the app, values fetched from
// the remote-configuration service of the studio server ("/remote-config/v1/projects/game/values"),
// made active on request, and read by key together with where they come from.
//
//   auto& config = firebase::remote_config::FirebaseRemoteConfig::DefaultInstance();
//   config.SetDefaults({{"DefaultCredits", R"({"coins":"100"})"}});
//   config.FetchAsync().ContinueWith([](const auto& task) { ... });   // on a worker
//   config.ActivateFetched();
//   std::string text = config.GetValue("DefaultCredits").StringValue();
//
// Every fetch asks the service (this stand-in keeps no fetch cache). The exchange runs over the
// engine's HTTP client on the main thread (a call from another thread is carried there); the task
// ends on a worker of async::WorkerPool::Shared(), never inside the call: faulted when the service
// gave no usable answer (LastFetchStatus Failure, reason Error, or Throttled for 429), completed
// otherwise (Success, or Failure with reason Invalid for an answer that is not a values document).
// The active values survive restarts in "firebase/remote_config.json" under the persistent data
// folder, read again whenever that folder changes, as the real SDK keeps its last activated
// values. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/SdkTask.h"
#include "platform/sdk/SdkCallLog.h"

namespace firebase::remote_config {

// Where a value comes from: no source knows the key (StaticValue), the service, or the defaults.
enum class ValueSource { StaticValue = 0, RemoteValue = 1, DefaultValue = 2 };
enum class LastFetchStatus { Success = 0, Failure = 1, Pending = 2 };
enum class FetchFailureReason { Invalid = 0, Throttled = 1, Error = 2 };

const char* ToString(ValueSource source);
const char* ToString(LastFetchStatus status);
const char* ToString(FetchFailureReason reason);

// The failure of a fetch task.
class RemoteConfigException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConfigValue {
public:
    ConfigValue() = default;
    ConfigValue(std::string text, ValueSource source) : text_(std::move(text)), source_(source) {}

    const std::string& StringValue() const { return text_; }
    // "1", "true", "t", "yes", "y" and "on" in any case are true; anything else is false.
    bool BooleanValue() const;
    // The text read as a number (locale-free, the whole text); 0 otherwise.
    double DoubleValue() const;
    ValueSource Source() const { return source_; }

private:
    std::string text_;
    ValueSource source_ = ValueSource::StaticValue;
};

struct ConfigSettings {
    bool isDeveloperMode = false;
};

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    // The service's version of the fetched values; 0 before any.
    std::int64_t templateVersion = 0;
};

class FirebaseRemoteConfig {
public:
    static constexpr const char* PROJECT = "game";
    static constexpr int FETCH_TIMEOUT_SECONDS = 30;

    // Made on first use, kept for the process. Any thread.
    static FirebaseRemoteConfig& DefaultInstance();

    // Replaces the defaults (key -> value text).
    void SetDefaults(const std::map<std::string, std::string>& defaults);
    async::SdkTask<void> FetchAsync();
    // Makes the values of the last successful fetch the active ones (and stores them); false
    // when no fetched values wait for activation.
    bool ActivateFetched();

    // The active fetched value, else the default, else the empty StaticValue.
    ConfigValue GetValue(const std::string& key);
    ConfigInfo Info() const;
    ConfigSettings Settings() const;
    void SetSettings(ConfigSettings settings);

    // The service's base address ("http://127.0.0.1:PORT", no trailing slash). Until set, every
    // fetch faults. Any thread.
    static void SetServiceAddress(std::string baseAddress);
    static std::string ServiceAddress();

    // "SetDefaults" (count), "FetchAsync", "ActivateFetched" and "SetSettings" (developerMode).
    const sdk::SdkCallLog& CallLog() const { return callLog_; }

    // --- tests ---
    // While held, fetches stay pending (a service that never answers); releasing sends them.
    void HoldFetches(bool hold);
    void ReleaseFetches();
    // Forgets defaults, values (in memory), status, settings, held fetches and the address.
    static void ResetForTests();

    FirebaseRemoteConfig() = default;
    FirebaseRemoteConfig(const FirebaseRemoteConfig&) = delete;
    FirebaseRemoteConfig& operator=(const FirebaseRemoteConfig&) = delete;

private:
    using Values = std::map<std::string, std::string>;

    // Caller holds the lock.
    void EnsureLoaded();
    void StartFetch(async::SdkTaskCompletionSource<void> source);
    void FinishFetch(const async::SdkTaskCompletionSource<void>& source, long status, bool transportError,
                     const std::string& body);
    void Reset();

    mutable std::mutex mutex_;
    std::optional<std::string> loadedFrom_;
    Values defaults_;
    Values active_;
    std::optional<Values> fetched_;
    ConfigInfo info_;
    ConfigSettings settings_;
    bool hold_ = false;
    std::vector<async::SdkTaskCompletionSource<void>> held_;
    sdk::SdkCallLog callLog_{"firebase:remoteconfig"};
};

}  // namespace firebase::remote_config
