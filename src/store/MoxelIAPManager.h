#pragma once
// The platform-store adapter: registers the catalogue's store products with the purchase
// service, answers their localized prices, and runs one store purchase at a time under a purchase
// lock that times out after 60 s. Every purchase the store delivers has its receipt verified with
// the store's key before it is reported; the store transaction is finished only once the shop
// has delivered and saved it.
//
// A delivery is the current purchase when it is the locked product; a purchase whose lock timed
// out is still taken as a purchase (with its bonus) when the store completes it later; any other
// delivery is a restore. Analytics: "kl_iap_request" at the start, "kl_iap_purchase", the
// revenue and "cumulative_purchases" once delivered.
//
// Main thread only.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Result.h"
#include "platform/sdk/iap/IStoreListener.h"
#include "platform/sdk/iap/ReceiptValidator.h"
#include "store/IAPStore.h"
#include "store/IIAPManager.h"

namespace kl {

class IAnalytics;
class IShopAnalytics;
class IUserPropertyManager;
class KLStopWatch;

class MoxelIAPManager final : public sdk::iap::IStoreListener,
                              public IIAPManagerComponent,
                              public std::enable_shared_from_this<MoxelIAPManager> {
public:
    static constexpr float PURCHASE_LOCK_SECONDS = 60.0f;
    // Purchases whose lock timed out, remembered for a late completion.
    static constexpr std::size_t TIMED_OUT_PURCHASES_KEPT = 16;
    // Failure reasons that are the player's choice, logged as information.
    static const std::set<PurchaseFailureReason>& NOT_ERROR_FAILURE_REASONS();

    // What the adapter reports to and verifies with; a null one is the framework's own: the
    // purchase service's license key, the analytics hub.
    struct Collaborators {
        std::function<std::string()> licenseKey;
        std::shared_ptr<IAnalytics> analytics;
        std::shared_ptr<IUserPropertyManager> userProperties;
    };

    explicit MoxelIAPManager(std::shared_ptr<IShopAnalytics> shopAnalytics, Collaborators collaborators = {});

    bool IsInitialized() const { return controller != nullptr && extensions != nullptr; }
    bool HasPurchaseInProgress() const { return !currentTransactionId.empty(); }
    const std::string& CurrentTransactionId() const { return currentTransactionId; }

    // Purchase-service listener
    void OnInitializeFailed(sdk::iap::InitializationFailureReason error) override;
    sdk::iap::PurchaseProcessingResult ProcessPurchase(sdk::iap::Product& purchasedProduct) override;
    void OnPurchaseFailed(sdk::iap::Product& product, PurchaseFailureReason reason) override;
    void OnInitialized(sdk::iap::IStoreController& controller, sdk::iap::IExtensionProvider& extensions) override;

    // IIAPManager
    PurchaseSucceededEvent& PurchaseSucceeded() override { return purchaseSucceeded; }
    PurchaseFailedEvent& PurchaseFailed() override { return purchaseFailed; }
    std::string GetProductLocalizedPrice(const KLProduct& product) override;
    void RestorePurchases(std::function<void(bool)> callback) override;
    void BuyProduct(const std::string& productName) override;
    void InitializeProducts(const std::vector<std::shared_ptr<KLProductProtected>>& products) override;

    // IKLAppComponent
    void Initialize() override;
    bool Initialized() const override { return true; }

private:
    void FailPurchase(const std::string& productName, PurchaseFailureReason reason, const std::string& message);
    void StartPurchaseLock(const std::string& productName);
    void EndPurchaseLock();
    void OnLockTimeout(const std::string& transactionId, const std::string& productName);
    // The id of a timed-out purchase of the product, taken out of the list; none when there is none.
    std::optional<std::string> TakeTimedOut(const std::string& productName);
    base::Result<sdk::iap::VerifiedReceipt> VerifyReceipt(const sdk::iap::Product& product) const;
    void ReportDelivered(const sdk::iap::Product& product, const std::string& transactionId, bool fromRestore);

    std::shared_ptr<IShopAnalytics> shopAnalytics;
    std::function<std::string()> licenseKey;
    std::shared_ptr<IAnalytics> analytics;
    std::shared_ptr<IUserPropertyManager> userProperties;
    sdk::iap::IStoreController* controller = nullptr;
    sdk::iap::IExtensionProvider* extensions = nullptr;
    std::optional<IAPStore> iapStore;
    std::string currentTransactionId;
    std::string currentProductName;
    std::shared_ptr<KLStopWatch> purchaseTimer;
    // (product name, transaction id), oldest first.
    std::deque<std::pair<std::string, std::string>> timedOutPurchases;
    PurchaseSucceededEvent purchaseSucceeded;
    PurchaseFailedEvent purchaseFailed;
};

class IAPManagerFactory {
public:
    static std::shared_ptr<IIAPManagerComponent> Create(std::shared_ptr<IShopAnalytics> shopAnalytics);
};

}  // namespace kl
