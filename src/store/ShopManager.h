#pragma once
// The shop module: the catalogue from the KLProductConfig assets of "KLShop", purchases with
// credits, and the delivery of store purchases that the adapter reports. Purchase counts are
// saved under "_KLProductCount"; the store transactions already delivered under
// "_KLDeliveredPurchases", in the same write as the credits and the count, so that a purchase the
// store delivers again (after a crash, or a replayed receipt) is finished without paying twice.
//
// A store purchase's answer is called once: for a delivery or failure of its own product, or
// when the adapter's purchase lock times out. Deliveries of other products (restores, earlier
// runs' purchases, late completions) are delivered without touching it.
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame/IKLAppComponent.h"
#include "platform/async/Event.h"
#include "store/IIAPManager.h"
#include "store/IShop.h"
#include "store/KLProductProtected.h"

namespace kl {

class ICredits;
class IKLObjectSerializer;

class IAPFinishedArgs {
public:
    explicit IAPFinishedArgs(bool transactionSucceeded) : transactionSucceeded_(transactionSucceeded) {}
    bool TransactionSucceeded() const { return transactionSucceeded_; }

private:
    bool transactionSucceeded_;
};

class ShopManager final : public IShop, public IKLAppComponent {
public:
    static constexpr const char* PRODUCTS_CONFIGS_PATH = "KLShop";
    static constexpr const char* PERSISTENT_PURCHASE_COUNT = "_KLProductCount";
    static constexpr const char* PERSISTENT_DELIVERED_PURCHASES = "_KLDeliveredPurchases";
    // The newest delivered transactions kept for recognising a delivery that comes again.
    static constexpr std::size_t DELIVERED_PURCHASES_KEPT = 500;

    enum class PurchaseAttemptedEventType { Success = 0, NotPurchasable = 1, NotEnoughCurrency = 2 };
    using PurchaseAttempted = async::Event<KLProductProtected&, PurchaseAttemptedEventType>;
    using IAPFinished = async::Event<KLProduct&, const IAPFinishedArgs&>;

    // Null arguments are ArgumentNullExceptions naming "iapManager", then "creditsManager". The
    // counts are kept in the framework's object store.
    static std::shared_ptr<ShopManager> Create(std::shared_ptr<IIAPManager> iapManager, std::shared_ptr<ICredits> creditsManager);
    ShopManager(std::shared_ptr<IIAPManager> iapManager, std::shared_ptr<ICredits> creditsManager,
                IKLObjectSerializer& serializer);
    ~ShopManager() override;

    // KLApp::Shop.
    static IShop* Instance();
    // Every shop's credit purchase attempts.
    static PurchaseAttempted& PurchaseAttemptedEvent();
    // A store purchase was delivered.
    IAPFinished& IAPFinishedEvent() { return iapFinishedEvent; }

    // IShop
    std::vector<std::shared_ptr<KLProduct>> Products() const override;
    std::vector<std::shared_ptr<KLProduct>> AvailableProducts() const override;
    std::vector<std::shared_ptr<KLProduct>> UnavailableProducts() const override;
    bool BuyWithCredits(const std::shared_ptr<KLProduct>& product, const KLProduct::KLProductPrice& price) override;
    void BuyWithIAP(const std::shared_ptr<KLProduct>& product, IAPPurchaseCompleted callback) override;
    std::shared_ptr<KLProduct> GetProduct(const std::string& name) const override;
    async::Promise<void> RestorePurchases() override;

    // IKLAppComponent
    void Initialize() override;
    void Shutdown() override;
    void NotifyAppPause() override { Save(); }
    void ForcePersist() override { Save(); }
    bool Initialized() const override { return true; }

private:
    struct PendingPurchase {
        std::string productName;
        IAPPurchaseCompleted callback;
    };
    using Delivery = IAPProductPurchasedEventArgs::Delivery;

    void LoadPurchaseCounts();
    void LoadDeliveredPurchases();
    void LoadCatalogue();
    std::shared_ptr<KLProductProtected> Find(const std::string& name) const;
    void OnPurchaseSucceeded(IIAPManager& sender, const IAPProductPurchasedEventArgs& args);
    void OnPurchaseFailed(IIAPManager& sender, const IAPProductPurchaseFailedEventArgs& args);
    Delivery DeliverIapProduct(KLProductProtected& product, const IAPProductPurchasedEventArgs& args);
    // Answers the pending purchase when it is this product's.
    void AnswerPending(const std::string& productName, bool succeeded, PurchaseFailureReason reason);
    void IncrementPurchaseCount(KLProductProtected& product);
    void RememberDelivered(std::deque<std::string> delivered);
    std::string CountsText(const std::map<std::string, std::int32_t>& counts) const;
    std::string DeliveredText(const std::deque<std::string>& delivered) const;
    bool Save();

    std::shared_ptr<IIAPManager> iapManager;
    std::shared_ptr<ICredits> creditsManager;
    IKLObjectSerializer& serializer;
    // In load order; the name map points into it.
    std::vector<std::shared_ptr<KLProductProtected>> products;
    std::map<std::string, std::shared_ptr<KLProductProtected>> productsByName;
    std::map<std::string, std::int32_t> productPurchaseCount;
    std::deque<std::string> deliveredPurchases;
    std::set<std::string> deliveredLookup;
    std::optional<PendingPurchase> buyCallback;
    // Between Initialize and Shutdown: only then are the counts written.
    bool loaded = false;
    IAPFinished iapFinishedEvent;
    async::ScopedSubscription succeededSubscription;
    async::ScopedSubscription failedSubscription;
};

}  // namespace kl
