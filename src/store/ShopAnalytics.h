/*
 * Fixes the texts under which shop events and their parameters reach the analytics hub, and
 * declares the sender that uses them. The constants are public, and each sending method picks its
 * own set of them, while the hub is the one piece of state an instance holds.
 */
#pragma once
// The store's analytics over the analytics hub: one event per call, its parameters in a fixed
// order.

#include <memory>

#include "frame/IAnalytics.h"
#include "store/IShopAnalytics.h"

namespace kl {

class ShopAnalytics final : public IShopAnalytics {
public:
    // These texts are sent as they stand, so changing one makes later events arrive under a
    // different name from the earlier ones.
    static constexpr const char* IAP_PURCHASE = "kl_iap_purchase";
    static constexpr const char* IAP_REQUEST = "kl_iap_request";
    static constexpr const char* NO_CURRENCY = "kl_no_currency";
    static constexpr const char* VIRTUAL_TRANSACTION = "kl_virtual_transaction";
    static constexpr const char* PRODUCT_ID = "product_id";
    // The spelling differs between keys, here with a leading k that PRODUCT_ID lacks; the sent
    // text is what counts, not the constant's name.
    static constexpr const char* CURRENCY_CODE = "kcurrency_code";
    static constexpr const char* IAP_ID = "kiap_id";
    static constexpr const char* PRICE = "kprice";
    static constexpr const char* PURCHASE_RESTORE = "kpurchase_restore";
    static constexpr const char* TRANSACTION_ID = "transaction_id";
    static constexpr const char* TRANSACTION_CREDIT = "transaction_credit";
    static constexpr const char* CREDIT_CURRENT = "credit_current";
    static constexpr const char* CREDIT_DELTA = "credit_delta";
    static constexpr const char* TRANSACTION_SOURCE = "transaction_source";
    // The refused transaction has its own five keys, one for each key of a completed one, so the
    // two kinds of event share no parameter name.
    static constexpr const char* FAIL_TRANSACTION_ID = "fail_transaction_id";
    static constexpr const char* FAIL_TRANSACTION_CREDIT = "fail_transaction_credit";
    static constexpr const char* FAIL_CREDIT_CURRENT = "fail_credit_current";
    static constexpr const char* FAIL_CREDIT_DELTA = "fail_credit_delta";
    static constexpr const char* FAIL_TRANSACTION_SOURCE = "fail_transaction_source";

    // A null hub is an ArgumentNullException naming "analytics".
    explicit ShopAnalytics(std::shared_ptr<IAnalytics> analytics);

    // The price is text here, while the credit events below take numbers.
    void LogIapPurchase(const std::string& productId, const std::string& currencyCode, const std::string& purchaseTransactionId,
                        const std::string& price, bool restore) override;
    void LogIapRequest(const std::string& productId, const std::string& currencyCode, const std::string& purchaseTransactionId,
                       const std::string& price) override;
    void LogNoCurrency(const std::string& transactionId, const std::string& creditName, double currentBalance, double priceAmount,
                       const std::optional<std::string>& source) override;
    void LogVirtualTransaction(const std::string& transactionId, const std::string& creditName, double balanceBefore,
                               double delta, const std::optional<std::string>& source) override;

private:
    // Shared ownership keeps the hub alive for as long as this object can send to it.
    std::shared_ptr<IAnalytics> analytics;
};

}  // namespace kl
