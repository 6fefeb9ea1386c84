#pragma once
// What the purchase service hands to the application and what it calls back. Every call back
// runs on the main thread at the end of a frame, never inside the call that caused it.

#include <functional>

#include "platform/sdk/iap/Product.h"
#include "platform/sdk/iap/PurchaseFailureReason.h"

namespace sdk::iap {

enum class InitializationFailureReason { PurchasingUnavailable = 0, NoProductsAvailable = 1, AppNotKnown = 2 };
const char* ToString(InitializationFailureReason reason);

// The application's answer to a delivered purchase: Complete finishes it at the store; Pending
// keeps it there, to be delivered again on the next initialisation.
enum class PurchaseProcessingResult { Complete = 0, Pending = 1 };

class IStoreController {
public:
    virtual ~IStoreController() = default;
    virtual ProductCollection& products() = 0;
    // The store asks the player; the answer comes as ProcessPurchase or OnPurchaseFailed.
    virtual void InitiatePurchase(Product& product) = 0;
    // Finishes a purchase the application answered Pending.
    virtual void ConfirmPendingPurchase(Product& product) = 0;
};

class IAppleExtensions {
public:
    virtual ~IAppleExtensions() = default;
    // The non-consumables the player owns arrive again through ProcessPurchase; then the callback
    // is told whether the restore ran.
    virtual void RestoreTransactions(std::function<void(bool)> callback) = 0;
};

class IExtensionProvider {
public:
    virtual ~IExtensionProvider() = default;
    virtual IAppleExtensions& GetAppleExtensions() = 0;
};

class IStoreListener {
public:
    virtual ~IStoreListener() = default;
    virtual void OnInitialized(IStoreController& controller, IExtensionProvider& extensions) = 0;
    virtual void OnInitializeFailed(InitializationFailureReason error) = 0;
    virtual PurchaseProcessingResult ProcessPurchase(Product& purchasedProduct) = 0;
    virtual void OnPurchaseFailed(Product& product, PurchaseFailureReason reason) = 0;
};

}  // namespace sdk::iap
