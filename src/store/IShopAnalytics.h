#pragma once
// The store's analytics events: a store purchase asked for and completed, a credit purchase
// refused for lack of currency, and every change of a credit balance. Main thread only.

#include <optional>
#include <string>

namespace kl {

class IShopAnalytics {
public:
    virtual ~IShopAnalytics() = default;
    // "kl_iap_purchase": the transaction id is empty for a purchase the adapter did not start.
    virtual void LogIapPurchase(const std::string& productId, const std::string& currencyCode,
                                const std::string& purchaseTransactionId, const std::string& price, bool restore) = 0;
    // "kl_iap_request".
    virtual void LogIapRequest(const std::string& productId, const std::string& currencyCode,
                               const std::string& purchaseTransactionId, const std::string& price) = 0;
    // "kl_no_currency": the balance and the amount the price asks (not the shortfall).
    virtual void LogNoCurrency(const std::string& transactionId, const std::string& creditName, double currentBalance,
                               double priceAmount, const std::optional<std::string>& source) = 0;
    // "kl_virtual_transaction": the balance before the change and the signed change.
    virtual void LogVirtualTransaction(const std::string& transactionId, const std::string& creditName, double balanceBefore,
                                       double delta, const std::optional<std::string>& source) = 0;
};

}  // namespace kl
