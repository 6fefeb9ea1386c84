/*
 * Turns a purchase into one attribution event whose revenue is sent as text, with any exception
 * logged rather than passed to the caller.
 */
#include "engagement/KLAnalyticsAppsFlyer.h"

#include <charconv>
#include <exception>

#include "frame/KLDebug.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/appsflyer/AppsFlyer.h"

namespace kl {

std::string KLAnalyticsAppsFlyer::RevenueText(float amount) {
    char buffer[64];
    // to_chars ignores the locale and writes no terminating zero, so the string must end at
    // result.ptr; 1.99f fills four characters, where widening it to double first would give
    // 1.9900000095367432.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, amount);
    return std::string(buffer, result.ptr);
}

void KLAnalyticsAppsFlyer::LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode) {
    try {
        sdk::appsflyer::AppsFlyer::trackRichEvent(AF_PURCHASE, {{AF_REVENUE, RevenueText(amount)},
                                                                {AF_CONTENT_TYPE, purchaseId},
                                                                {AF_CONTENT_ID, purchaseId},
                                                                {AF_CURRENCY, currencyCode}});
    } catch (...) {
        KLDebug::LogError("[KLAnalyticsAppsFlyer] " + engine::ExceptionText(std::current_exception()));
    }
}

}  // namespace kl
