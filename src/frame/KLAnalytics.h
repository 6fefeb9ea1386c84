#pragma once
// The analytics hub: every call goes to each analytics service in registration order (Facebook,
// Firebase, AppsFlyer). A service that throws is logged and skipped; the others still get the call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/AnalyticsParameter.h"
#include "frame/IAnalytics.h"
#include "frame/IAnalyticsSystem.h"

namespace kl {

class KLAnalytics : public IAnalytics, public IUserPropertyManager {
public:
    KLAnalytics() = default;
    ~KLAnalytics() override = default;

    // The services, in forwarding order.
    void AddAnalyticsSystem(std::shared_ptr<IAnalyticsSystem> system);
    void ClearAnalyticsSystems();
    const std::vector<std::shared_ptr<IAnalyticsSystem>>& AnalyticsSystems() const { return analyticsSystems; }

    void SetScreen(const std::string& screenName) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void IncrementUserProperty(const std::string& name, int32_t increment) override;
    // Reaches no service unless the purchase is valid and the build is not a debug build.
    void LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode, bool valid) override;
    // Logs the event's console form, then forwards it.
    void SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) override;

    // The engine's pause (true) and resume (false), straight from the engine.
    void NotifyPause(bool paused);

    // The device's identifier, the local time ("MM/dd/yyyy HH:mm:ss") and ten characters drawn
    // from "a-zA-Z0-9" by the operating system's random source: no seed elsewhere can repeat them.
    // Used for transaction, request, save and impression identifiers.
    static std::string GenerateUniqueString();

    // "\n[name:\n    key=value,\n    key=value,]"
    static std::string CreteEventLogString(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters);

protected:
    std::vector<std::shared_ptr<IAnalyticsSystem>> analyticsSystems;

private:
    template <class Call>
    void Forward(const char* operation, Call&& call);
};

}  // namespace kl
