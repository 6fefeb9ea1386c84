// The shop: its catalogue, purchases with credits, and the delivery of store purchases that the
// store road reports, each answer given once and each delivery saved once.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLException.h"
#include "frame/KLTimer.h"
#include "hub/KLApp.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "store/CreditManager.h"
#include "store/KLProductConfig.h"
#include "store/ShopAnalytics.h"
#include "store/ShopManager.h"

namespace {

using kl::CreditMap;
using kl::KLProduct;
using kl::PurchaseFailureReason;
using kl::ShopManager;
using Delivery = kl::IAPProductPurchasedEventArgs::Delivery;
using Attempt = ShopManager::PurchaseAttemptedEventType;

// Runs the shop and the wallet over a store in memory, with a fake store road that the tests drive
// by hand. The fixture loads the credits and two product files, starts the wallet before the shop,
// and records purchase attempts and answers in the order they come. A credit purchase is settled
// within the call, while a store purchase stays pending until a test raises its delivery or
// failure. The tests then compare balances, purchase counts, saved text and the result handed back
// to the store, often after a Shutdown and a new Initialize on the same store.
const char* CREDITS = R"({"$type": "KLCreditConfig", "credits": [
    {"Name": "Coins", "Value": 0}, {"Name": "Gems", "Value": 0},
    {"Name": "Packs", "Value": 0, "SaveAtOnce": true}, {"Name": "Badge", "Value": 0}]})";

// Besides the two ordinary products, each entry is a case of its own: twice names Packs two times
// and does not build, odd has a number for its type, zero delivers an amount of 0, and nothing
// delivers no credits at all.
const char* PRODUCTS_A = R"({"$type": "KLProductConfig", "products": [
    {"productType": "KLConsumable", "Name": "pack", "isIap": true,
     "creditsToReceive": [{"Name": "Packs", "Value": 3}], "bonusToReceive": [{"Name": "Coins", "Value": 5}],
     "storeInfo": {"DefaultStoreID": "com.example.pack", "GoogleStoreID": "com.example.google.pack"}},
    {"productType": "KLNonConsumable", "Name": "badge",
     "paymentMethods": [{"credits": [{"Name": "Coins", "Value": 100}]}, {"credits": [{"Name": "Gems", "Value": 5}]}],
     "creditsToReceive": [{"Name": "Badge", "Value": 1}]},
    {"productType": "KLConsumable", "Name": "twice", "creditsToReceive": [{"Name": "Packs", "Value": 1}, {"Name": "Packs", "Value": 2}]},
    {"productType": 7, "Name": "odd"},
    {"productType": "KLConsumable", "Name": "zero", "isIap": true, "creditsToReceive": [{"Name": "Packs", "Value": 0}]},
    {"productType": "KLNonConsumable", "Name": "nothing"}]})";

// Defines pack again with other credits, so a test can tell which definition the shop kept, and
// adds coins as a product found only here.
const char* PRODUCTS_B = R"({"$type": "KLProductConfig", "products": [
    {"productType": "KLConsumable", "Name": "pack", "creditsToReceive": [{"Name": "Coins", "Value": 1}]},
    {"productType": "KLConsumable", "Name": "coins", "paymentMethods": [{"credits": [{"Name": "Gems", "Value": 1}]}],
     "creditsToReceive": [{"Name": "Coins", "Value": 10}]}]})";

// The store road, driven by the test.
class FakeIAP : public kl::IIAPManager {
public:
    PurchaseSucceededEvent& PurchaseSucceeded() override { return succeeded; }
    PurchaseFailedEvent& PurchaseFailed() override { return failed; }
    std::string GetProductLocalizedPrice(const KLProduct& product) override { return "$" + product.Name(); }
    void RestorePurchases(std::function<void(bool)> callback) override { restore = std::move(callback); }
    // Only notes the name. Nothing is raised here, so a purchase stays pending until the test
    // calls Deliver or Fail.
    void BuyProduct(const std::string& productName) override { bought.push_back(productName); }
    void InitializeProducts(const std::vector<std::shared_ptr<kl::KLProductProtected>>& products) override {
        registered = products.size();
    }

    // Raises the event and returns the result its handlers left in the arguments. With no handler
    // subscribed the result is None.
    Delivery Deliver(const std::string& name, bool fromRestore, const std::string& transactionId) {
        kl::IAPProductPurchasedEventArgs args(name, fromRestore, transactionId);
        succeeded.Raise(*this, args);
        return args.DeliveryResult();
    }
    void Fail(const std::string& name, PurchaseFailureReason reason) {
        failed.Raise(*this, kl::IAPProductPurchaseFailedEventArgs(name, reason));
    }

    PurchaseSucceededEvent succeeded;
    PurchaseFailedEvent failed;
    std::vector<std::string> bought;
    std::size_t registered = 0;
    // Held until the test calls it with the store's answer.
    std::function<void(bool)> restore;
};

struct Answer {
    bool succeeded;
    PurchaseFailureReason reason;
    // Lets EXPECT_EQ compare whole lists of answers, so a second or missing answer fails as well
    // as a wrong one.
    bool operator==(const Answer&) const = default;
};

class Shop : public ::testing::Test {
protected:
    // The resources are written first because the wallet and the shop read them when they
    // initialize, and the shop is built on a wallet that has already started.
    Shop() {
        store_test::UseResources(
            h.dataFolder() / "resources",
            {{"KLShop/Credits.json", CREDITS}, {"KLShop/A.json", PRODUCTS_A}, {"KLShop/B.json", PRODUCTS_B}});
        wallet = std::make_shared<kl::CreditManager>(store, nullptr, kl::KLTimer::SharedInstance(),
                                                     std::make_shared<kl::ShopAnalytics>(hub));
        kl::KLProductProtected::SetShopAnalytics(std::make_shared<kl::ShopAnalytics>(hub));
        kl::KLApp::Services().credits = wallet;
        kl::KLApp::Services().iap = iap;
        wallet->Initialize();
        shop = std::make_shared<ShopManager>(iap, wallet, store);
        shop->Initialize();
        // Keeps every attempt in the order raised, so a test can compare the whole sequence at
        // once.
        ShopManager::PurchaseAttemptedEvent().Subscribe(
            [this](kl::KLProductProtected& p, Attempt a) { attempts.emplace_back(p.Name(), a); });
    }

    // Returns a callback for BuyWithIAP that appends to answers, so both the content and the
    // number of answers can be checked.
    kl::IAPPurchaseCompleted Record() {
        return [this](bool ok, PurchaseFailureReason reason) { answers.push_back({ok, reason}); };
    }
    // Reads the count from the saved text and not from the product, so it proves what was
    // persisted. A name that was not saved makes at() throw.
    int Count(const std::string& name) const { return store.Json(ShopManager::PERSISTENT_PURCHASE_COUNT).at(name).get<int>(); }

    // Declared first, so it is constructed before the other members and destroyed after them; the
    // constructor also needs its data folder.
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    store_test::MemoryStore store;
    std::shared_ptr<store_test::RecordingAnalytics> hub = std::make_shared<store_test::RecordingAnalytics>();
    std::shared_ptr<kl::CreditManager> wallet;
    std::shared_ptr<FakeIAP> iap = std::make_shared<FakeIAP>();
    std::shared_ptr<ShopManager> shop;
    std::vector<std::pair<std::string, Attempt>> attempts;
    std::vector<Answer> answers;
};

TEST_F(Shop, TheCatalogueKeepsTheFirstDefinitionAndSkipsWhatDoesNotBuild) {
    std::vector<std::string> names;
    for (const auto& p : shop->Products()) names.push_back(p->Name());
    // The products of the first file keep their order, without twice and odd, and coins follows
    // from the second file. The second pack is dropped.
    EXPECT_EQ(names, (std::vector<std::string>{"pack", "badge", "zero", "nothing", "coins"}));
    EXPECT_EQ(log.Count("Repeated item name"), 1);
    EXPECT_TRUE(log.Contains("Invalid Product Type loaded"));
    EXPECT_TRUE(log.Contains("The product twice is skipped"));
    // All five products are registered with the store road, although only pack and zero are marked
    // isIap.
    EXPECT_EQ(iap->registered, 5u);

    auto pack = shop->GetProduct("pack");
    ASSERT_TRUE(pack);
    EXPECT_TRUE(pack->IsIAP());
    // With both ids given, the Google one is chosen over the default.
    EXPECT_EQ(pack->StoreId(), "com.example.google.pack");
    EXPECT_EQ(pack->CreditsToReceive(), (CreditMap{{"Packs", 3}}));
    EXPECT_EQ(pack->IAPPrice(), "$pack");
    // Coins is only pack's bonus, so it is not among the credits to receive, and At throws for an
    // absent name instead of returning 0.
    EXPECT_THROW(pack->CreditsToReceive().At("Coins"), kl::KeyNotFoundException);
    EXPECT_EQ(shop->GetProduct("badge")->StoreId(), "") << "only store products have a store id";
    EXPECT_EQ(shop->GetProduct("missing"), nullptr);
    // A non-consumable that delivers nothing counts as owned.
    EXPECT_FALSE(shop->GetProduct("nothing")->IsPurchasable());
    EXPECT_EQ(shop->UnavailableProducts().size(), 1u);

    // Nothing saved: every product starts at 0, and the next save holds a 0 for each.
    shop->ForcePersist();
    // The save also covers odd, which is not among the five products listed above.
    for (const char* name : {"pack", "badge", "zero", "nothing", "coins", "odd"}) EXPECT_EQ(Count(name), 0) << name;
}

TEST_F(Shop, SavedCountsThatDoNotReadAreLoggedAndTheLoadGoesOn) {
    // The counts are read during Initialize, so the shop is stopped, given the planted text and
    // started again.
    shop->Shutdown();
    // One entry for each case: a negative number, a good one, a text in place of a number, and a
    // product the catalogue does not have. The bad entries read as 0 and do not keep pack's 2 from
    // loading.
    store.texts[ShopManager::PERSISTENT_PURCHASE_COUNT] = R"({"badge": -3, "pack": 2, "coins": "x", "gone": 4})";
    shop->Initialize();
    EXPECT_EQ(shop->GetProduct("badge")->PurchaseCount(), 0);
    EXPECT_EQ(shop->GetProduct("pack")->PurchaseCount(), 2);
    EXPECT_EQ(shop->GetProduct("coins")->PurchaseCount(), 0);
    EXPECT_TRUE(log.Contains("The saved purchase count of badge is negative; it counts as 0"));
    shop->ForcePersist();
    EXPECT_EQ(Count("gone"), 4) << "counts of products no longer sold are kept";
}

TEST_F(Shop, ACreditPurchasePaysTheRegisteredPriceOfItsId) {
    auto badge = shop->GetProduct("badge");
    auto prices = badge->CreditPaymentMethods();
    ASSERT_EQ(prices.size(), 2u);
    // Ids follow the position in paymentMethods, so 0 is the price of 100 Coins and 1 the price of
    // 5 Gems.
    EXPECT_EQ(prices[0].Id, 0);
    EXPECT_EQ(prices[1].Credits, (CreditMap{{"Gems", 5}}));

    // Not enough: one "kl_no_currency" per credit of the price, before the purchasability test.
    wallet->SetCredits("Gems", 4, "setup");
    // Drops what was recorded during the setup, so the count below covers this refusal alone.
    hub->events.clear();
    EXPECT_FALSE(shop->BuyWithCredits(badge, prices[1]));
    auto refused = hub->Named("kl_no_currency");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["fail_credit_current"], "4");
    // The delta is the full price of 5, not the 1 Gem that is missing from the 4 held.
    EXPECT_EQ(refused[0]["fail_credit_delta"], "5");
    EXPECT_EQ(refused[0]["fail_transaction_source"], "badge");

    // A caller's copy of a price with a smaller amount still pays the registered one.
    KLProduct::KLProductPrice cheaper{1, {{"Gems", 1}}};
    // The 4 Gems held would cover the caller's amount of 1. The refusal shows that only Id 1 is
    // used, to look up the registered price of 5.
    EXPECT_FALSE(shop->BuyWithCredits(badge, cheaper));
    EXPECT_EQ(wallet->GetCreditValue("Gems"), 4);
    EXPECT_EQ(badge->PurchaseCount(), 0);

    wallet->AddCredits("Gems", 1, "setup");
    // With 4 + 1 = 5 Gems the same copy now succeeds, and the balance of 0 shows that 5 were taken
    // and not 1.
    EXPECT_TRUE(shop->BuyWithCredits(badge, cheaper));
    EXPECT_EQ(wallet->GetCreditValue("Gems"), 0);
    EXPECT_EQ(wallet->GetCreditValue("Badge"), 1);
    EXPECT_EQ(badge->PurchaseCount(), 1);
    // No ForcePersist comes before this, so the purchase itself must have saved the count.
    EXPECT_EQ(Count("badge"), 1);
    EXPECT_EQ(store.Json(kl::CreditManager::PERSISTENT_CREDITS_KEY).at("Badge"), 1) << "paid, delivered and counted in one write";

    // Owned now: refused as not purchasable, but only once the balance test has passed.
    wallet->AddCredits("Coins", 100, "setup");
    // The 100 Coins cover the price exactly, so the balance test passes and ownership is what
    // refuses. The Coins must stay untouched.
    EXPECT_FALSE(shop->BuyWithCredits(badge, prices[0]));
    EXPECT_EQ(wallet->GetCreditValue("Coins"), 100);
    EXPECT_EQ(attempts, (std::vector<std::pair<std::string, Attempt>>{{"badge", Attempt::NotEnoughCurrency},
                                                                      {"badge", Attempt::NotEnoughCurrency},
                                                                      {"badge", Attempt::Success},
                                                                      {"badge", Attempt::NotPurchasable}}));
    try {
        // Badge has only the ids 0 and 1. An unknown id throws instead of returning false, since
        // it is a caller's mistake and not a refused purchase.
        shop->BuyWithCredits(badge, {2, {}});
        ADD_FAILURE() << "no failure";
    } catch (const kl::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "[KLProduct]: Such payment do not exist.");
    }
}

TEST_F(Shop, AStorePurchaseDeliversCreditsAndBonusThenAnswersOnce) {
    auto pack = shop->GetProduct("pack");
    shop->BuyWithIAP(pack, Record());
    EXPECT_EQ(iap->bought, (std::vector<std::string>{"pack"}));
    // Only one store purchase may be pending; a second request throws while the first has no
    // answer.
    EXPECT_THROW(shop->BuyWithIAP(pack, Record()), kl::InvalidOperationException);

    // Another product's delivery goes in silently; the pending answer waits for its own.
    EXPECT_EQ(iap->Deliver("coins", true, "T0"), Delivery::Delivered);
    EXPECT_TRUE(answers.empty());
    // A failure is matched by product name too, so this one leaves the pending purchase of pack
    // alone.
    iap->Fail("coins", PurchaseFailureReason::UserCancelled);
    EXPECT_TRUE(answers.empty());

    // Taken after the delivery of T0, so that only the writes of pack's own delivery are counted.
    const std::size_t writesBefore = store.writes.size();
    EXPECT_EQ(iap->Deliver("pack", false, "T1"), Delivery::Delivered);
    // A successful answer carries Unknown as its reason, since there is no failure to report.
    EXPECT_EQ(answers, (std::vector<Answer>{{true, PurchaseFailureReason::Unknown}}));
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 3);
    // 10 Coins came with T0 and 5 are pack's bonus, which makes 15.
    EXPECT_EQ(wallet->GetCreditValue("Coins"), 15);
    EXPECT_EQ(pack->PurchaseCount(), 1);
    // Packs is marked SaveAtOnce, yet its change must not cause a write of its own. Separate
    // writes would let a crash leave the credits saved without the transaction that marks them as
    // delivered.
    ASSERT_EQ(store.writes.size(), writesBefore + 1) << "one write for credits, count and transaction";
    EXPECT_EQ(Count("pack"), 1);
    EXPECT_TRUE(log.Contains("Product pack purchased successfully."));

    // The same transaction delivered again (a crash before the store finished it, a replay).
    EXPECT_EQ(iap->Deliver("pack", false, "T1"), Delivery::AlreadyDelivered);
    // The repeat is recognised by its transaction id, so neither the balance nor the number of
    // answers moves.
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 3);
    EXPECT_EQ(answers.size(), 1u);

    // Restored: the credits without the bonus.
    EXPECT_EQ(iap->Deliver("pack", true, "T2"), Delivery::Delivered);
    // T2 is a new transaction of a consumable, so its 3 Packs are added to the 3 already held,
    // while Coins stay at 15 without the bonus.
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 6);
    EXPECT_EQ(wallet->GetCreditValue("Coins"), 15);

    // Remembered across launches.
    shop->Shutdown();
    // The restarted shop must recognise T1 from the saved data.
    shop->Initialize();
    EXPECT_EQ(iap->Deliver("pack", false, "T1"), Delivery::AlreadyDelivered);
    shop->BuyWithIAP(shop->GetProduct("pack"), Record());
    // The name matches the pending purchase this time, so the store's own reason reaches the
    // callback.
    iap->Fail("pack", PurchaseFailureReason::PaymentDeclined);
    EXPECT_EQ(answers.back(), (Answer{false, PurchaseFailureReason::PaymentDeclined}));
}

// Takes a product whose delivery is worth nothing and then a store that refuses to save. In both
// cases the result is None, the buyer hears of a failure, and credits and count end as they were.
TEST_F(Shop, APurchaseThatCannotBeDeliveredAnswersFailureAndStaysWithTheStore) {
    struct Case {
        const char* product;
        PurchaseFailureReason reason;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"zero", PurchaseFailureReason::Unknown, [] {}},
        {"pack", PurchaseFailureReason::Unknown, [this] { store.refuseWrites = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        answers.clear();
        c.arrange();
        shop->BuyWithIAP(shop->GetProduct(c.product), Record());
        // None leaves the transaction undelivered, so the store can offer it again, as the last
        // step of this test does for pack.
        EXPECT_EQ(iap->Deliver(c.product, false, std::string("T-") + c.product), Delivery::None);
        EXPECT_EQ(answers, (std::vector<Answer>{{false, c.reason}}));
        // For pack this shows that the 3 Packs do not remain in the wallet when the save is
        // refused.
        EXPECT_EQ(wallet->GetCreditValue("Packs"), 0);
        EXPECT_EQ(shop->GetProduct(c.product)->PurchaseCount(), 0);
        store.refuseWrites = false;
    }
    // Delivered later, it is not taken for a repeat.
    EXPECT_EQ(iap->Deliver("pack", false, "T-pack"), Delivery::Delivered);
    // The failed attempt must not have recorded T-pack, or this delivery would count as a repeat
    // and the player would lose the 3 Packs.
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 3);
}

TEST_F(Shop, AnUnknownProductsDeliveryAnswersItsPendingPurchaseWithFailure) {
    // Keeps the product object alive after the catalogue that sold it is gone, so it can still be
    // passed to BuyWithIAP below.
    auto held = shop->GetProduct("pack");
    // The next start's catalogue no longer sells it.
    shop->Shutdown();
    store_test::UseResources(h.dataFolder() / "resources", {{"KLShop/Credits.json", CREDITS}, {"KLShop/B.json", PRODUCTS_B}});
    EXPECT_EQ(iap->Deliver("pack", false, "T9"), Delivery::None) << "a shut-down shop hears nothing";
    shop->Initialize();
    // Without the first file, the definition in the second one is no longer a repeat and is the
    // one used.
    ASSERT_EQ(shop->GetProduct("pack")->CreditsToReceive(), (CreditMap{{"Coins", 1}}));
    // No product file is left, which takes effect only at the next Initialize.
    store_test::UseResources(h.dataFolder() / "resources", {{"KLShop/Credits.json", CREDITS}});
    shop->Shutdown();
    shop->Initialize();
    ASSERT_EQ(shop->GetProduct("pack"), nullptr);

    // The purchase is accepted for the held object; the catalogue is missed only when the delivery
    // arrives and names a product it does not have.
    shop->BuyWithIAP(held, Record());
    EXPECT_EQ(iap->Deliver("pack", false, "T9"), Delivery::None);
    EXPECT_EQ(answers, (std::vector<Answer>{{false, PurchaseFailureReason::ProductUnavailable}}));
    EXPECT_TRUE(log.Contains("The purchased product pack is not registered and will be skipped"));
    // No purchase is pending here, so a restored delivery of an unknown product is only logged,
    // with its own wording.
    EXPECT_EQ(iap->Deliver("retired", true, "T8"), Delivery::None);
    EXPECT_TRUE(log.Contains("The restored product retired is not registered and will be skipped"));

    // A foreign class of product is refused before anything is kept.
    class Foreign final : public KLProduct {
    public:
        Foreign() : KLProduct(kl::KLProductConfigEntry{}, 0) {}
        bool IsPurchasableImplementation() const override { return true; }
    };
    auto foreign = std::make_shared<Foreign>();
    EXPECT_THROW(shop->BuyWithCredits(foreign, {}), kl::InvalidCastException);
    EXPECT_THROW(shop->BuyWithIAP(foreign, Record()), kl::InvalidCastException);
    EXPECT_THROW(shop->BuyWithIAP(nullptr, Record()), kl::ArgumentNullException);
    // This would throw if the refused calls above had left a purchase pending.
    shop->BuyWithIAP(held, Record());
    // Both entries come from held; the foreign and null products never reached the store road.
    EXPECT_EQ(iap->bought.size(), 2u);
}

TEST_F(Shop, ARestoredNonConsumableAlreadyCountedIsNotDeliveredAgain) {
    wallet->AddCredits("Gems", 5, "setup");
    auto badge = shop->GetProduct("badge");
    ASSERT_TRUE(shop->BuyWithCredits(badge, badge->CreditPaymentMethods()[1]));
    // Empties the balance but not the purchase count, so a second delivery would show up as a
    // Badge of 1.
    wallet->SetCredits("Badge", 0, "reset");
    // The result is Delivered although nothing is credited: the purchase count of 1 already covers
    // this product, so the store has nothing left to deliver.
    EXPECT_EQ(iap->Deliver("badge", true, "T5"), Delivery::Delivered);
    EXPECT_TRUE(log.Contains("Ignoring product badge restoration because it was already processed 1 times"));
    EXPECT_EQ(wallet->GetCreditValue("Badge"), 0);
    EXPECT_EQ(badge->PurchaseCount(), 1);
}

TEST_F(Shop, RestoreResolvesOrRejectsWithTheStoresAnswer) {
    // The promise stays open until the callback kept by the fake is called, with true to resolve
    // it and false to reject it.
    auto first = shop->RestorePurchases();
    iap->restore(true);
    EXPECT_TRUE(first.IsResolved());
    auto second = shop->RestorePurchases();
    iap->restore(false);
    ASSERT_TRUE(second.IsRejected());
    std::string message;
    // The error arrives as an exception_ptr, so it has to be rethrown to reach its type and
    // message. The handler must run within this call, because message is read right after it.
    second.Catch([&](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const kl::KLException& e) {
            message = e.Message();
        }
    });
    EXPECT_EQ(message, "Restore failed");
}

TEST(ShopCreation, RequiresItsStoreRoadAndWallet) {
    auto iap = std::make_shared<FakeIAP>();
    store_test::MemoryStore store;
    // The wallet is never initialized here; it only has to be a non-null argument.
    auto wallet = std::make_shared<kl::CreditManager>(store, nullptr, nullptr, nullptr);
    // Each constructor call is wrapped in a function so that it throws inside the try below. The
    // last row passes two nulls and shows that the store road is checked before the wallet.
    for (auto [make, name] :
         {std::pair<std::function<void()>, const char*>{[&] { ShopManager(nullptr, wallet, store); }, "iapManager"},
          {[&] { ShopManager(iap, nullptr, store); }, "creditsManager"},
          {[&] { ShopManager(nullptr, nullptr, store); }, "iapManager"}}) {
        try {
            make();
            ADD_FAILURE() << name;
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    }
}

}  // namespace
