#pragma once
// The shop's road to the platform's store (the platform-store adapter implements it): product
// registration, localized prices, one purchase at a time and restores. Every purchase the store
// delivers, also one the adapter did not start (a restore, a purchase left unfinished by an
// earlier run), is reported as PurchaseSucceeded once its receipt has been verified; every
// refusal and store failure as PurchaseFailed. Both are raised on the main thread: a refusal at
// once, inside BuyProduct; the store's answers later.
//
// Main thread only; inside the framework (KLApp::IAP).

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/IKLAppComponent.h"
#include "platform/async/Event.h"
#include "store/IAPPurchaseCompleted.h"

namespace kl {

class KLProduct;
class KLProductProtected;

class IAPProductPurchasedEventArgs {
public:
    // What the listener that delivers purchases answers: the store transaction is finished only
    // once the delivery is saved (Delivered) or was saved before (AlreadyDelivered).
    enum class Delivery { None, Delivered, AlreadyDelivered };

    IAPProductPurchasedEventArgs(std::string productName, bool productFromRestore, std::string transactionId = {})
        : productName_(std::move(productName)),
          productFromRestore_(productFromRestore),
          transactionId_(std::move(transactionId)) {}

    const std::string& ProductName() const { return productName_; }
    // Not a purchase that the adapter started now: a restore or an earlier run's purchase. It
    // is delivered without its bonus.
    bool ProductFromRestore() const { return productFromRestore_; }
    // The store's id of the transaction (from its verified receipt); ties a delivery to what was
    // saved for it.
    const std::string& TransactionId() const { return transactionId_; }

    void SetDelivery(Delivery delivery) const { delivery_ = delivery; }
    Delivery DeliveryResult() const { return delivery_; }

private:
    std::string productName_;
    bool productFromRestore_;
    std::string transactionId_;
    mutable Delivery delivery_ = Delivery::None;
};

class IAPProductPurchaseFailedEventArgs {
public:
    IAPProductPurchaseFailedEventArgs(std::string productName, PurchaseFailureReason failReason)
        : productName_(std::move(productName)), failReason_(failReason) {}

    const std::string& ProductName() const { return productName_; }
    PurchaseFailureReason FailReason() const { return failReason_; }

private:
    std::string productName_;
    PurchaseFailureReason failReason_;
};

class IIAPManager {
public:
    // Handlers receive the adapter and the event's data.
    using PurchaseSucceededEvent = async::Event<IIAPManager&, const IAPProductPurchasedEventArgs&>;
    using PurchaseFailedEvent = async::Event<IIAPManager&, const IAPProductPurchaseFailedEventArgs&>;

    virtual ~IIAPManager() = default;

    virtual PurchaseSucceededEvent& PurchaseSucceeded() = 0;
    virtual PurchaseFailedEvent& PurchaseFailed() = 0;
    // The store's localized price text, or "Unavailable". A product not made by the shop's
    // catalogue is an InvalidCastException.
    virtual std::string GetProductLocalizedPrice(const KLProduct& product) = 0;
    // Answers whether the store restored; restored purchases arrive as PurchaseSucceeded.
    virtual void RestorePurchases(std::function<void(bool)> callback) = 0;
    // Answers through PurchaseSucceeded or PurchaseFailed, at the latest when the purchase lock
    // times out.
    virtual void BuyProduct(const std::string& productName) = 0;
    // Registers the products sold through the store and starts the store's initialisation.
    virtual void InitializeProducts(const std::vector<std::shared_ptr<KLProductProtected>>& products) = 0;
};

// The adapter as the hub registers it: a store road and a module.
class IIAPManagerComponent : public IIAPManager, public IKLAppComponent {};

}  // namespace kl
