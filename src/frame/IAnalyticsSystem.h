#pragma once
// One analytics service behind the hub (Facebook, Firebase, AppsFlyer). Each absorbs its own SDK's
// failures; the hub still isolates one service's failure from the others.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/AnalyticsParameter.h"

namespace kl {

class IAnalyticsSystem {
public:
    virtual ~IAnalyticsSystem() = default;
    virtual void Initialize() = 0;
    virtual void SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) = 0;
    // Not called by the hub.
    virtual void SendEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    virtual void SetScreen(const std::string& screenName) = 0;
    virtual void LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode) = 0;
    virtual void IncrementUserProperty(const std::string& name, int32_t increment) = 0;
    virtual void NotifyPause(bool paused) = 0;
};

}  // namespace kl
