#pragma once
// The attribution SDK behind the analytics hub: purchases only. The SDK itself is started by
// AppTracker, so Initialize does nothing.

#include "frame/IAnalyticsSystem.h"

namespace kl {

class KLAnalyticsAppsFlyer : public IAnalyticsSystem {
public:
    static constexpr const char* AF_PURCHASE = "af_purchase";
    static constexpr const char* AF_REVENUE = "af_revenue";
    static constexpr const char* AF_CONTENT_TYPE = "af_content_type";
    static constexpr const char* AF_CONTENT_ID = "af_content_id";
    static constexpr const char* AF_CURRENCY = "af_currency";

    void Initialize() override {}
    void SendEvent(const std::string&, const std::vector<AnalyticsParameter>&) override {}
    void SendEvent(const std::string&, const std::map<std::string, std::string>&) override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void SetScreen(const std::string&) override {}
    // "af_revenue" is the amount in the invariant number form ("1.99" on every device).
    void LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode) override;
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void NotifyPause(bool) override {}

    // The shortest text that reads back as the same float, with a '.' separator.
    static std::string RevenueText(float amount);
};

}  // namespace kl
