#pragma once
// The analytics hub as a scene singleton: the scene object "KLAnalytics", kept across scene loads
// through the instance manager, which builds its analytics services (Facebook, Firebase,
// AppsFlyer) each time it wakes and forwards every call to them through KLAnalytics. It hears the
// engine's pause and resume itself and passes them to each service.
//
// A reset destroys the hub and the next use makes a new one, so modules that live for the
// process never keep the component: they take Analytics() or UserPropertyManager(), which always
// reach the live hub (made when needed). Called off the main thread, those hand the call to the
// main thread through the dispatcher.

#include <memory>
#include <string>

#include "frame/IAnalytics.h"
#include "frame/KLAnalytics.h"
#include "frame/KLSingleton.h"

namespace kl {

class KLAnalyticsHub final : public KLSingleton<KLAnalyticsHub>, public IAnalytics, public IUserPropertyManager {
public:
    static constexpr const char* OBJECT_NAME = "KLAnalytics";

    static std::shared_ptr<IAnalytics> Analytics();
    static std::shared_ptr<IUserPropertyManager> UserPropertyManager();

    const std::string& TypeName() const override;

    void SetScreen(const std::string& screenName) override { forwarding_.SetScreen(screenName); }
    void SetUserProperty(const std::string& name, const std::string& value) override { forwarding_.SetUserProperty(name, value); }
    void IncrementUserProperty(const std::string& name, int32_t increment) override {
        forwarding_.IncrementUserProperty(name, increment);
    }
    void LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode, bool valid) override {
        forwarding_.LogPurchase(purchaseId, amount, currencyCode, valid);
    }
    void SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) override {
        forwarding_.SendEvent(eventName, parameters);
    }

    void OnApplicationPause(bool paused) override { forwarding_.NotifyPause(paused); }

    // The services, for tests and tools.
    KLAnalytics& Forwarding() { return forwarding_; }

protected:
    void OnSingletonAwake() override;

private:
    KLAnalytics forwarding_;
};

}  // namespace kl
