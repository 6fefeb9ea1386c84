#pragma once
// The remote-configuration module: values by key from the shipped defaults and the remote
// back-end, combined by RemoteConfigFallbackStrategy. Ready after the first fetch has ended or
// after TIMEOUT_LIMIT seconds, whichever comes first; the fetch's completion reaches the module
// on the main thread. Readiness copies the experiment values to analytics user properties and
// raises FinishedInitialization, once per process.
//
// The back-end is made once: a reset of the frame initialises the module again, which fetches
// again over the same back-end and subscription (detached in Shutdown, attached in Initialize).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engagement/IRemoteConfig.h"
#include "engagement/IRemoteConfigSystem.h"
#include "engagement/RemoteConfigSystem.h"
#include "frame/IAnalytics.h"
#include "frame/IKLAppComponent.h"
#include "platform/async/Lifetime.h"

namespace kl {

class KLStopWatch;

class KLRemoteConfig : public IRemoteConfig, public IKLAppComponent {
public:
    static constexpr float TIMEOUT_LIMIT = 10.0f;
    static constexpr int MAX_EXPERIMENTS = 4;
    static constexpr const char* EXPERIMENT_KEY_TEMPLATE = "experiment_{0}";
    static constexpr const char* EMPTY_EXPERIMENT = "empty";

    using SystemFactory = std::function<std::shared_ptr<IRemoteConfigSystem>()>;

    // Null arguments: the analytics hub's user properties and the Firebase back-end.
    explicit KLRemoteConfig(std::shared_ptr<IUserPropertyManager> userProperties = nullptr, SystemFactory createSystem = nullptr);
    ~KLRemoteConfig() override;

    // KLApp::RemoteConfig as this type once start-up has finished; null before.
    static KLRemoteConfig* Instance();

    // IRemoteConfig
    FinishedInitializationEvent& FinishedInitialization() override { return finishedInitialization_; }
    std::string GetValue(const std::string& key) override;
    std::string GetDefaultValue(const std::string& key) override;
    using IRemoteConfig::GetValue;

    // IKLAppComponent
    void Initialize() override;
    void Shutdown() override;
    bool Initialized() const override { return initialized; }

    const RemoteConfigSystem::DefaultValues& DefaultValues() const;
    // The first back-end, in list order, that has the key; empty when none has.
    std::string GetRemoteValue(const std::string& key);
    void SetDeveloperMode();
    const std::vector<std::shared_ptr<IRemoteConfigSystem>>& RemoteConfigSystems() const { return remoteConfigSystems; }

private:
    std::optional<std::string> TryGetDefaultValue(const std::string& key) const;
    void OnFetchComplete(IRemoteConfigSystem& sender, const RemoteConfigFetchEventArgs& args);
    // The completion step: the first run wins, later runs return at once.
    void DispachFetchCompleteEvent(bool timeout);
    void SetExperimentUserProperty();

    std::shared_ptr<IUserPropertyManager> userProperties_;
    SystemFactory createSystem_;
    bool initialized = false;
    std::vector<std::shared_ptr<IRemoteConfigSystem>> remoteConfigSystems;
    std::vector<async::ScopedSubscription> fetchSubscriptions_;
    std::shared_ptr<const RemoteConfigSystem::DefaultValues> defaultValues;
    std::shared_ptr<KLStopWatch> timeoutTimer;
    FinishedInitializationEvent finishedInitialization_;
    async::Lifetime lifetime_;
};

}  // namespace kl
