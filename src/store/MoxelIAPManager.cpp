/*
 * Drives the store's purchase service and turns its answers into the two purchase events. Set-up
 * has an order: Initialize builds the store, InitializeProducts registers the catalogue, and
 * OnInitialized brings the controller that prices and purchases need. A purchase holds a lock,
 * made of an id, a product name and a timer, until its delivery, its failure or the timeout.
 * Timed-out purchases are remembered by product, so a late answer still finds the id of its
 * request. Whether the store may finish a transaction depends on what the listener wrote into the
 * event's data.
 */
#include "store/MoxelIAPManager.h"

#include "frame/Extensions.h"
#include "frame/KLAnalytics.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/iap/PurchaseService.h"
#include "store/IShopAnalytics.h"
#include "store/KLProductProtected.h"

namespace kl {
namespace {

using sdk::iap::PurchaseProcessingResult;

// A decimal number in the invariant culture ("4.99").
std::string PriceText(const sdk::iap::Product& product) {
    return Extensions::FormatInvariant("{0}", product.metadata().localizedPrice);
}

}  // namespace

// Decides only how FailPurchase logs: these reasons are ordinary outcomes and are not logged as
// errors, but the event is raised for them too.
const std::set<PurchaseFailureReason>& MoxelIAPManager::NOT_ERROR_FAILURE_REASONS() {
    static const std::set<PurchaseFailureReason> reasons{PurchaseFailureReason::PaymentDeclined,
                                                         PurchaseFailureReason::UserCancelled};
    return reasons;
}

MoxelIAPManager::MoxelIAPManager(std::shared_ptr<IShopAnalytics> shopAnalytics, Collaborators collaborators)
    : shopAnalytics(std::move(shopAnalytics)),
      licenseKey(std::move(collaborators.licenseKey)),
      analytics(std::move(collaborators.analytics)),
      userProperties(std::move(collaborators.userProperties)) {
    // Kept as a function and called at each receipt check, so the key is not read during
    // construction.
    if (!licenseKey) licenseKey = [] { return sdk::iap::PurchaseService::LicenseKey(); };
    // Both this and the user properties must come from the caller or already be at the hub, since
    // ReportDelivered uses them directly; shopAnalytics alone may be null.
    if (!analytics) analytics = KLAnalyticsHub::Analytics();
    if (!userProperties) userProperties = KLAnalyticsHub::UserPropertyManager();
}

std::shared_ptr<IIAPManagerComponent> IAPManagerFactory::Create(std::shared_ptr<IShopAnalytics> shopAnalytics) {
    return std::make_shared<MoxelIAPManager>(std::move(shopAnalytics));
}

// --- module and registration ------------------------------------------------------------------

void MoxelIAPManager::Initialize() {
    if (IsInitialized()) return;
    // The same Google fallback as in the product's GetStoreID, so the store built here and the ids
    // registered for it agree without a build configuration.
    auto config = BuildConfig::TryGet();
    iapStore = IAPStoreBuilder().SetStoreType(config ? config->Store() : StoreName::Google).Build();
}

void MoxelIAPManager::InitializeProducts(const std::vector<std::shared_ptr<KLProductProtected>>& products) {
    if (IsInitialized() || !iapStore || !iapStore->PurchasingModule()) return;
    auto builder = sdk::iap::ConfigurationBuilder::Instance(*iapStore->PurchasingModule());
    Extensions::Log(this, "Initializing products");
    for (const auto& product : products) {
        // Products sold only for credits are not registered, so the store has no price for them.
        if (!product || !product->IsIAP()) continue;
        // The catalogue name serves as the service's product id, and the store id is only its
        // alias at this store. Look-ups, the lock and the events therefore all work with the name.
        builder.AddProduct(product->Name(), product->StoreProductType(), {{iapStore->StoreName(), product->StoreId()}});
        Extensions::Log(this, "Registering product " + product->Name() + " with store id " + product->StoreId() +
                                  " and productId " + product->Name());
    }
    // The service gets a weak pointer, so the adapter must be owned by a shared_ptr, as the
    // factory makes it. The answer comes through OnInitialized or OnInitializeFailed.
    sdk::iap::PurchaseService::Initialize(weak_from_this(), builder);
}

void MoxelIAPManager::OnInitialized(sdk::iap::IStoreController& storeController,
                                    sdk::iap::IExtensionProvider& extensionProvider) {
    // Both are kept as plain addresses without ownership, so the service's objects must live as
    // long as the adapter uses them.
    controller = &storeController;
    extensions = &extensionProvider;
    Extensions::Log(this, "Initialized");
}

void MoxelIAPManager::OnInitializeFailed(sdk::iap::InitializationFailureReason error) {
    Extensions::Log(this, "Initialization failed: {0}", sdk::iap::ToString(error));
}

std::string MoxelIAPManager::GetProductLocalizedPrice(const KLProduct& product) {
    // The pointer form of the cast yields null for another class, which lets the shop's own
    // exception be thrown instead of std::bad_cast.
    if (dynamic_cast<const KLProductProtected*>(&product) == nullptr)
        throw InvalidCastException("The product is not one of the shop's catalogue");
    Extensions::Log(this, "Get Product Localized Price:" + product.Name());
    sdk::iap::Product* storeProduct = controller ? controller->products().WithID(product.Name()) : nullptr;
    if (storeProduct == nullptr) return KLProduct::UNAVAILABLE_PRICE;
    Extensions::Log(this, storeProduct->metadata().localizedPriceString);
    return storeProduct->metadata().localizedPriceString;
}

// --- purchases --------------------------------------------------------------------------------

void MoxelIAPManager::BuyProduct(const std::string& productName) {
    // The refusals from here on come before the lock is taken, so they have nothing to release and
    // a purchase under way keeps its lock.
    if (!IsInitialized())
        return FailPurchase(productName, PurchaseFailureReason::PurchasingUnavailable,
                            "Cannot buy a product before initialization");
    if (HasPurchaseInProgress())
        return FailPurchase(productName, PurchaseFailureReason::PurchasingUnavailable, "There is another purchase in progress");
    // Unknown first: the other tests read the store's product.
    sdk::iap::Product* product = controller->products().WithID(productName);
    if (product == nullptr)
        return FailPurchase(productName, PurchaseFailureReason::ProductUnavailable,
                            "Buy[" + productName + "] FAIL. Not purchasing product, product not found");
    // A receipt on a non-consumable means it is already owned; a consumable may be bought again
    // and is not stopped by one.
    if (product->definition().type == sdk::iap::ProductType::NonConsumable && product->hasReceipt())
        return FailPurchase(productName, PurchaseFailureReason::DuplicateTransaction, "");
    if (!product->availableToPurchase())
        return FailPurchase(productName, PurchaseFailureReason::PurchasingUnavailable,
                            "Buy[" + productName + "] FAIL. Not purchasing product, product is not available for purchase");
    // The lock must come before InitiatePurchase, because the store's answer is matched against
    // it. It also creates the id that the request event below carries.
    StartPurchaseLock(productName);
    if (shopAnalytics)
        shopAnalytics->LogIapRequest(product->definition().id, product->metadata().isoCurrencyCode, currentTransactionId,
                                     PriceText(*product));
    controller->InitiatePurchase(*product);
}

// Callers that end a purchase release its lock first, so a handler that buys again from within the
// event is not refused because of the old purchase.
void MoxelIAPManager::FailPurchase(const std::string& productName, PurchaseFailureReason reason, const std::string& message) {
    IAPProductPurchaseFailedEventArgs args(productName, reason);
    engine::SafeCall("MoxelIAPManager", "PurchaseFailed", [&] { purchaseFailed.Raise(*this, args); });
    const std::string text =
        Extensions::FormatInvariant("Purchase of product {0} failed with reason: {1}; ErrorCode: {2}", productName,
                                    sdk::iap::ToString(reason), message.empty() ? "unknown" : message);
    if (NOT_ERROR_FAILURE_REASONS().contains(reason))
        Extensions::Log(this, text);
    else
        Extensions::LogError(this, text);
}

void MoxelIAPManager::StartPurchaseLock(const std::string& productName) {
    currentTransactionId = KLAnalytics::GenerateUniqueString();
    currentProductName = productName;
    // A weak pointer, so a pending timer does not keep the adapter alive and does nothing once it
    // is gone.
    std::weak_ptr<MoxelIAPManager> self = weak_from_this();
    // Bound to this purchase: a timer that outlives its lock finds another id and does nothing.
    purchaseTimer = KLTimer::RunWithDelay(
        PURCHASE_LOCK_SECONDS,
        [self, id = currentTransactionId, productName] {
            if (auto adapter = self.lock()) adapter->OnLockTimeout(id, productName);
        },
        1);
}

void MoxelIAPManager::EndPurchaseLock() {
    // Without a lock there is nothing to end, so a repeated call changes nothing.
    if (!HasPurchaseInProgress()) return;
    currentTransactionId.clear();
    currentProductName.clear();
    if (purchaseTimer && purchaseTimer->IsActive()) purchaseTimer->Stop();
    purchaseTimer.reset();
}

void MoxelIAPManager::OnLockTimeout(const std::string& transactionId, const std::string& productName) {
    if (currentTransactionId != transactionId) return;
    // The store may still deliver after the timeout. The record lets ProcessPurchase treat that as
    // the requested purchase, with its original id; once dropped as the oldest of too many, it
    // would count as a restore.
    timedOutPurchases.emplace_back(productName, transactionId);
    while (timedOutPurchases.size() > TIMED_OUT_PURCHASES_KEPT) timedOutPurchases.pop_front();
    EndPurchaseLock();
    FailPurchase(productName, PurchaseFailureReason::PurchasingUnavailable, "lock purchase timeout ...");
}

std::optional<std::string> MoxelIAPManager::TakeTimedOut(const std::string& productName) {
    // New records go to the back, so the oldest one of the product is taken. With (a,1), (b,2),
    // (a,3), asking for a returns 1 and leaves (b,2), (a,3). Each record answers for one request
    // only.
    for (auto it = timedOutPurchases.begin(); it != timedOutPurchases.end(); ++it) {
        if (it->first != productName) continue;
        // Copied first, because erase destroys the stored string.
        std::string id = it->second;
        timedOutPurchases.erase(it);
        return id;
    }
    return std::nullopt;
}

void MoxelIAPManager::OnPurchaseFailed(sdk::iap::Product& product, PurchaseFailureReason reason) {
    // The failure is matched by product name. Without a matching lock, the product's oldest
    // timed-out record is dropped, so that a later delivery is not taken for this failed request.
    const std::string& name = product.definition().id;
    // Only this product's purchase gives up its lock; a late failure of another leaves it alone.
    if (HasPurchaseInProgress() && currentProductName == name)
        EndPurchaseLock();
    else
        TakeTimedOut(name);
    FailPurchase(name, reason, "");
}

// The error texts complete the log sentence "its receipt ..." in ProcessPurchase, so new ones
// should read on from there.
base::Result<sdk::iap::VerifiedReceipt> MoxelIAPManager::VerifyReceipt(const sdk::iap::Product& product) const {
    if (!product.hasReceipt()) return base::Fail("is missing");
    auto verified = sdk::iap::ReceiptValidator(licenseKey()).Validate(product.receipt());
    if (!verified) return verified;
    // Passing the validator is not enough: the receipt must also belong to this very product and
    // transaction, or one purchase's receipt could deliver another. The store's own id is
    // compared, not the catalogue name.
    if (verified->productId != product.definition().storeSpecificId) return base::Fail("is for another product");
    if (verified->transactionId != product.transactionID()) return base::Fail("is for another transaction");
    return verified;
}

PurchaseProcessingResult MoxelIAPManager::ProcessPurchase(sdk::iap::Product& purchasedProduct) {
    const std::string name = purchasedProduct.definition().id;
    auto receipt = VerifyReceipt(purchasedProduct);
    // Nothing is delivered and no event is raised. Pending leaves the transaction open at the
    // store, and a lock on this product stays until its timer ends it.
    if (!receipt) {
        Extensions::LogError(this, "Purchase of product {0} refused: its receipt {1}", name, receipt.Error());
        return PurchaseProcessingResult::Pending;
    }
    // Remembered now, because the lock's fields are cleared before the delivery result is handled.
    const bool current = HasPurchaseInProgress() && currentProductName == name;
    std::string transactionId;
    // Three cases: the locked purchase takes the lock's id, a late one takes its timed-out
    // record's id, and neither is a restore. Anything else stays a restore with an empty id.
    bool fromRestore = true;
    if (current) {
        transactionId = currentTransactionId;
        fromRestore = false;
    } else if (auto late = TakeTimedOut(name)) {
        Extensions::Log(this, "Purchase of product {0} completed after its lock timed out", name);
        transactionId = *late;
        fromRestore = false;
    }
    // Carries the receipt's transaction id, not the lock's. The lock's id only links the request
    // and purchase events in the analytics.
    IAPProductPurchasedEventArgs args(name, fromRestore, receipt->transactionId);
    engine::SafeCall("MoxelIAPManager", "PurchaseSucceeded", [&] { purchaseSucceeded.Raise(*this, args); });
    // Released after the event, so a handler that calls BuyProduct while this purchase is being
    // delivered is refused.
    if (current) EndPurchaseLock();
    switch (args.DeliveryResult()) {
        case IAPProductPurchasedEventArgs::Delivery::Delivered:
            // Reported only for a fresh delivery, so a transaction the store presents again is not
            // counted twice.
            ReportDelivered(purchasedProduct, transactionId, fromRestore);
            return PurchaseProcessingResult::Complete;
        case IAPProductPurchasedEventArgs::Delivery::AlreadyDelivered:
            Extensions::Log(this, "Purchase {0} of product {1} was delivered before; finished at the store",
                            receipt->transactionId, name);
            return PurchaseProcessingResult::Complete;
        // Also the result when no listener answered, as None is the initial value.
        case IAPProductPurchasedEventArgs::Delivery::None:
            break;
    }
    // Only the locked purchase still awaits an answer: a late one was already reported as failed
    // at its timeout, and a restore was not started by BuyProduct.
    if (current)
        FailPurchase(name, PurchaseFailureReason::Unknown, "not delivered; the store keeps the purchase");
    else
        Extensions::LogError(this, "Purchase of product {0} not delivered; the store keeps the purchase", name);
    return PurchaseProcessingResult::Pending;
}

void MoxelIAPManager::ReportDelivered(const sdk::iap::Product& product, const std::string& transactionId, bool fromRestore) {
    const auto& metadata = product.metadata();
    if (shopAnalytics)
        shopAnalytics->LogIapPurchase(product.definition().id, metadata.isoCurrencyCode, transactionId, PriceText(product),
                                      fromRestore);
    analytics->LogPurchase(product.definition().id, static_cast<float>(metadata.localizedPrice), metadata.isoCurrencyCode, true);
    // Restores, including purchases left from an earlier run, do not raise the count.
    if (!fromRestore) userProperties->IncrementUserProperty("cumulative_purchases", 1);
}

// --- restore ----------------------------------------------------------------------------------

void MoxelIAPManager::RestorePurchases(std::function<void(bool)> callback) {
    // Refers to the callback parameter itself, so it must not be used after the Apple branch has
    // moved the callback away; that branch returns at once.
    auto answer = [&](bool restored) {
        if (callback) callback(restored);
    };
    if (!IsInitialized()) {
        Extensions::LogError(this, "RestorePurchases FAIL. Not initialized.");
        return answer(false);
    }
    if (iapStore && iapStore->Type() == StoreName::Apple) {
        // A purchase under way keeps its lock: restored deliveries are told from it by product.
        extensions->GetAppleExtensions().RestoreTransactions(std::move(callback));
        return;
    }
    // Stores other than Apple get false immediately, inside the call, without any request to the
    // store.
    Extensions::Log(this, "RestorePurchases FAIL. Not supported on this platform. Current = {0}",
                    ToString(iapStore ? iapStore->Type() : StoreName::Google));
    answer(false);
}

}  // namespace kl
