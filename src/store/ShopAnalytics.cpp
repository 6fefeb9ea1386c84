/*
 * Turns each shop happening into one event on the analytics hub, passing the caller's values on
 * under the header's keys without checking or reformatting them. The four methods do not depend on
 * each other or on a call order. They share just the hub pointer, which the constructor refuses to
 * take as null, so none of them tests it before sending.
 */
#include "store/ShopAnalytics.h"

#include "frame/Extensions.h"

namespace kl {

ShopAnalytics::ShopAnalytics(std::shared_ptr<IAnalytics> analytics)
    : analytics(Extensions::ThrowIfNull(std::move(analytics), "analytics")) {}

void ShopAnalytics::LogIapPurchase(const std::string& productId, const std::string& currencyCode,
                                   const std::string& purchaseTransactionId, const std::string& price, bool restore) {
    analytics->SendEvent(IAP_PURCHASE, {{PRODUCT_ID, productId},
                                        {CURRENCY_CODE, currencyCode},
                                        {IAP_ID, purchaseTransactionId},
                                        {PRICE, price},
                                        {PURCHASE_RESTORE, restore}});
}

// Sends the same first four parameters as the purchase event, so a request and its purchase can be
// matched by IAP_ID when the caller gives both the same id.
void ShopAnalytics::LogIapRequest(const std::string& productId, const std::string& currencyCode,
                                  const std::string& purchaseTransactionId, const std::string& price) {
    analytics->SendEvent(
        IAP_REQUEST, {{PRODUCT_ID, productId}, {CURRENCY_CODE, currencyCode}, {IAP_ID, purchaseTransactionId}, {PRICE, price}});
}

// The full price goes under FAIL_CREDIT_DELTA, not the shortfall: a balance of 30 against a price
// of 100 is sent as 30 and 100, not 70.
void ShopAnalytics::LogNoCurrency(const std::string& transactionId, const std::string& creditName, double currentBalance,
                                  double priceAmount, const std::optional<std::string>& source) {
    analytics->SendEvent(NO_CURRENCY, {{FAIL_TRANSACTION_ID, transactionId},
                                       {FAIL_TRANSACTION_CREDIT, creditName},
                                       {FAIL_CREDIT_CURRENT, currentBalance},
                                       {FAIL_CREDIT_DELTA, priceAmount},
                                       {FAIL_TRANSACTION_SOURCE, source}});
}

// The balance sent is the one before the change; the balance afterwards is not a parameter and has
// to be worked out from the two numbers.
void ShopAnalytics::LogVirtualTransaction(const std::string& transactionId, const std::string& creditName, double balanceBefore,
                                          double delta, const std::optional<std::string>& source) {
    analytics->SendEvent(VIRTUAL_TRANSACTION, {{TRANSACTION_ID, transactionId},
                                               {TRANSACTION_CREDIT, creditName},
                                               {CREDIT_CURRENT, balanceBefore},
                                               {CREDIT_DELTA, delta},
                                               {TRANSACTION_SOURCE, source}});
}

}  // namespace kl
