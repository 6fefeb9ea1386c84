#pragma once
// The social network's app-events service behind the analytics hub. Every SDK failure is caught
// here and logged; the parameters are copied into a map of their own for each call, so calls from
// two threads never share one.

#include "frame/IAnalyticsSystem.h"

namespace kl {

class KLAnalyticsFacebook : public IAnalyticsSystem {
public:
    void Initialize() override;
    void SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) override;
    void SendEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) override;
    void SetUserProperty(const std::string&, const std::string&) override {}
    void SetScreen(const std::string&) override {}
    // The amount in the currency; the identifier is not sent.
    void LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode) override;
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void NotifyPause(bool) override {}
};

}  // namespace kl
