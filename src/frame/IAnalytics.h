/*
 * Abstract contracts through which callers report screens, events, purchases and user properties
 * without knowing the services behind them.
 */
#pragma once
// The analytics hub as the subsystems see it, and its user-property face.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/AnalyticsParameter.h"

namespace kl {

class IAnalytics {
public:
    virtual ~IAnalytics() = default;
    virtual void SetScreen(const std::string& screenName) = 0;
    virtual void SetUserProperty(const std::string& propertyName, const std::string& value) = 0;
    virtual void IncrementUserProperty(const std::string& propertyName, int32_t increment) = 0;
    // KLAnalytics::LogPurchase forwards a purchase only when valid is true and the build is not a
    // debug one; the flag itself goes no further, as IAnalyticsSystem::LogPurchase has no such
    // parameter.
    virtual void LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode, bool valid) = 0;
    virtual void SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) = 0;
};

class IUserPropertyManager {
public:
    virtual ~IUserPropertyManager() = default;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    virtual void IncrementUserProperty(const std::string& name, int32_t increment) = 0;
};

}  // namespace kl
