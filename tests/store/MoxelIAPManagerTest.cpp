// The platform-store adapter over the purchase-service stand-in, with the real shop and wallet:
// refusals, the purchase lock and its time-out, receipts, analytics and revenue, and restores.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StoreTestSupport.h"
#include "frame/BuildConfig.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLTimer.h"
#include "hub/KLApp.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/sdk/iap/PurchaseService.h"
#include "store/CreditManager.h"
#include "store/MoxelIAPManager.h"
#include "store/ShopAnalytics.h"
#include "store/ShopManager.h"

namespace {

using kl::PurchaseFailureReason;
using sdk::iap::PurchaseService;
using Outcome = PurchaseService::Outcome;

// Every balance starts at 0, so a balance in the tests is exactly what has been delivered.
const char* CREDITS = R"({"$type": "KLCreditConfig", "credits": [
    {"Name": "Coins", "Value": 0}, {"Name": "Packs", "Value": 0, "SaveAtOnce": true}, {"Name": "Badge", "Value": 0}]})";

// Each product serves one path. The badge can be owned only once, retired is in the store's
// catalogue but not available, and missing is not in the catalogue at all. Broken can be bought,
// but its amount of 0 is one the wallet refuses, so it cannot be delivered. Coins is not sold at
// the store.
const char* PRODUCTS = R"({"$type": "KLProductConfig", "products": [
    {"productType": "KLConsumable", "Name": "pack", "isIap": true,
     "creditsToReceive": [{"Name": "Packs", "Value": 3}], "bonusToReceive": [{"Name": "Coins", "Value": 5}],
     "storeInfo": {"DefaultStoreID": "com.example.pack"}},
    {"productType": "KLConsumable", "Name": "gift", "isIap": true, "creditsToReceive": [{"Name": "Coins", "Value": 1}],
     "storeInfo": {"DefaultStoreID": "com.example.gift"}},
    {"productType": "KLNonConsumable", "Name": "badge", "isIap": true, "creditsToReceive": [{"Name": "Badge", "Value": 1}],
     "storeInfo": {"DefaultStoreID": "com.example.badge"}},
    {"productType": "KLConsumable", "Name": "retired", "isIap": true, "creditsToReceive": [{"Name": "Coins", "Value": 1}],
     "storeInfo": {"DefaultStoreID": "com.example.retired"}},
    {"productType": "KLConsumable", "Name": "broken", "isIap": true, "creditsToReceive": [{"Name": "Packs", "Value": 0}],
     "storeInfo": {"DefaultStoreID": "com.example.broken"}},
    {"productType": "KLConsumable", "Name": "coins", "creditsToReceive": [{"Name": "Coins", "Value": 10}]},
    {"productType": "KLConsumable", "Name": "missing", "isIap": true, "creditsToReceive": [{"Name": "Coins", "Value": 1}],
     "storeInfo": {"DefaultStoreID": "com.example.missing"}}]})";

// What the shop's callback said about one purchase. A success carries the reason Unknown, so the
// reason means something only when succeeded is false.
struct Answer {
    bool succeeded;
    PurchaseFailureReason reason;
    bool operator==(const Answer&) const = default;
};

class Adapter : public ::testing::Test {
protected:
    explicit Adapter(const char* storeName = "Google") {
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson({{"store", storeName}})));
        store_test::UseResources(h.dataFolder() / "resources",
                                 {{"KLShop/Credits.json", CREDITS}, {"KLShop/Products.json", PRODUCTS}});
        PurchaseService::SetCatalogue({
            {"com.example.pack", sdk::iap::ProductType::Consumable, "Pack", "R$ 4,99", 4.99, "BRL", true},
            {"com.example.gift", sdk::iap::ProductType::Consumable, "Gift", "R$ 1,99", 1.99, "BRL", true},
            {"com.example.badge", sdk::iap::ProductType::NonConsumable, "Badge", "R$ 9,90", 9.9, "BRL", true},
            {"com.example.retired", sdk::iap::ProductType::Consumable, "Retired", "R$ 1,00", 1, "BRL", false},
            {"com.example.broken", sdk::iap::ProductType::Consumable, "Broken", "R$ 1,00", 1, "BRL", true},
        });
        auto shopAnalytics = std::make_shared<kl::ShopAnalytics>(hub);
        wallet = std::make_shared<kl::CreditManager>(store, nullptr, kl::KLTimer::SharedInstance(), shopAnalytics);
        // The same hub takes events, revenue and counters, so a test can check all three in one
        // place.
        adapter = std::make_shared<kl::MoxelIAPManager>(shopAnalytics, kl::MoxelIAPManager::Collaborators{nullptr, hub, hub});
        shop = std::make_shared<kl::ShopManager>(adapter, wallet, store);
        kl::KLApp::Services().credits = wallet;
        kl::KLApp::Services().iap = adapter;
        adapter->PurchaseFailed().Subscribe([this](kl::IIAPManager&, const kl::IAPProductPurchaseFailedEventArgs& args) {
            failures.emplace_back(args.ProductName(), args.FailReason());
        });
        // Before the shop is initialised a product lookup gives null and does not fail.
        EXPECT_EQ(shop->GetProduct("pack"), nullptr);
        wallet->Initialize();
        adapter->Initialize();
        shop->Initialize();
        // The adapter is expected to be ready after one engine step, and no test body starts
        // before that.
        h.Step();
        EXPECT_TRUE(adapter->IsInitialized());
    }
    // The build configuration is shared by the whole process, so it is cleared for the tests that
    // follow.
    ~Adapter() override { kl::BuildConfig::SetCurrent(nullptr); }

    // Queues the store's answer first, as the purchase takes it up afterwards. Pass nullopt for a
    // purchase that is refused at once, which never gets as far as an outcome. The shop's reply
    // lands in answers, often only after an engine step.
    void Buy(const char* product, std::optional<Outcome> outcome = Outcome::Approve) {
        if (outcome) PurchaseService::QueueOutcome(*outcome);
        shop->BuyWithIAP(shop->GetProduct(product), [this](bool ok, PurchaseFailureReason reason) {
            answers.push_back({ok, reason});
        });
    }
    // Type and text must match on the same line, since several tests are about how serious a
    // message is and not only about its words.
    bool Logged(engine::LogType type, const std::string& text) const {
        for (const auto& line : log.Lines())
            if (line.type == type && line.message.find(text) != std::string::npos) return true;
        return false;
    }

    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    store_test::MemoryStore store;
    std::shared_ptr<store_test::RecordingAnalytics> hub = std::make_shared<store_test::RecordingAnalytics>();
    std::shared_ptr<kl::CreditManager> wallet;
    std::shared_ptr<kl::MoxelIAPManager> adapter;
    std::shared_ptr<kl::ShopManager> shop;
    std::vector<Answer> answers;
    std::vector<std::pair<std::string, PurchaseFailureReason>> failures;
};

TEST_F(Adapter, ASuccessfulPurchaseIsDeliveredReportedAndFinishedAtTheStore) {
    Buy("pack");
    // The purchase lock is held from the request until the store's answer, which comes with the
    // next step.
    EXPECT_TRUE(adapter->HasPurchaseInProgress());
    EXPECT_TRUE(answers.empty());
    h.Step();
    EXPECT_EQ(answers, (std::vector<Answer>{{true, PurchaseFailureReason::Unknown}}));
    EXPECT_FALSE(adapter->HasPurchaseInProgress());
    // The product gives 3 Packs and its bonus 5 Coins, both in the one delivery.
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 3);
    EXPECT_EQ(wallet->GetCreditValue("Coins"), 5);
    // An empty list means the store has been told the purchase is finished and will not offer it
    // again.
    EXPECT_TRUE(PurchaseService::Transactions().empty());

    auto request = hub->Named("kl_iap_request");
    auto purchase = hub->Named("kl_iap_purchase");
    ASSERT_EQ(request.size(), 1u);
    ASSERT_EQ(purchase.size(), 1u);
    EXPECT_EQ(request[0]["product_id"], "pack");
    EXPECT_EQ(request[0]["kcurrency_code"], "BRL");
    EXPECT_EQ(request[0]["kprice"], "4.99");
    EXPECT_FALSE(request[0]["kiap_id"].empty());
    // The shared id links a purchase to the request that started it; "0" below marks it as bought
    // and not restored.
    EXPECT_EQ(purchase[0]["kiap_id"], request[0]["kiap_id"]);
    EXPECT_EQ(purchase[0]["kpurchase_restore"], "0");
    ASSERT_EQ(hub->purchases.size(), 1u);
    EXPECT_FLOAT_EQ(hub->purchases[0].amount, 4.99f);
    EXPECT_EQ(hub->increments["cumulative_purchases"], 1);
}

TEST_F(Adapter, RefusalsFailThePurchaseAtOnceWithTheirReason) {
    // The badge is bought once here so that the first case, buying it again, is a duplicate.
    Buy("badge");
    h.Step();
    struct Case {
        const char* product;
        PurchaseFailureReason reason;
        const char* logged;
    };
    const Case cases[] = {
        {"badge", PurchaseFailureReason::DuplicateTransaction,
         "Purchase of product badge failed with reason: DuplicateTransaction; ErrorCode: unknown"},
        {"missing", PurchaseFailureReason::ProductUnavailable, "Buy[missing] FAIL. Not purchasing product, product not found"},
        {"retired", PurchaseFailureReason::PurchasingUnavailable,
         "Buy[retired] FAIL. Not purchasing product, product is not available for purchase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        answers.clear();
        // There is no engine step before the checks: these refusals are answered during the call
        // and must leave no lock behind.
        Buy(c.product, std::nullopt);
        EXPECT_EQ(answers, (std::vector<Answer>{{false, c.reason}}));
        EXPECT_TRUE(Logged(engine::LogType::Error, c.logged));
        EXPECT_FALSE(adapter->HasPurchaseInProgress());
    }

    answers.clear();
    Buy("gift", Outcome::Defer);
    // Goes straight to the adapter while the gift holds the lock. The refusal is seen in failures
    // under the pack's name, and the shop must not take it for the gift's answer.
    adapter->BuyProduct("pack");
    EXPECT_EQ(failures.back(), std::make_pair(std::string("pack"), PurchaseFailureReason::PurchasingUnavailable));
    EXPECT_TRUE(log.Contains("There is another purchase in progress"));
    EXPECT_TRUE(answers.empty()) << "the gift's purchase still waits";

    // An adapter that was never initialised refuses by its event as well, instead of throwing.
    auto fresh = std::make_shared<kl::MoxelIAPManager>(nullptr);
    fresh->PurchaseFailed().Subscribe([&](kl::IIAPManager&, const kl::IAPProductPurchaseFailedEventArgs& args) {
        failures.emplace_back(args.ProductName(), args.FailReason());
    });
    fresh->BuyProduct("pack");
    EXPECT_EQ(failures.back().second, PurchaseFailureReason::PurchasingUnavailable);
    EXPECT_TRUE(log.Contains("Cannot buy a product before initialization"));
}

// Cancelling and declining are normal outcomes, so they may not be logged as errors. They still
// release the lock and deliver nothing.
TEST_F(Adapter, ThePlayersOwnChoicesAreLoggedAsInformation) {
    for (Outcome outcome : {Outcome::Cancel, Outcome::Decline}) {
        answers.clear();
        Buy("pack", outcome);
        h.Step();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].succeeded);
        EXPECT_FALSE(adapter->HasPurchaseInProgress());
    }
    // The last outcome in the loop is Decline; the cancelled purchase is checked through its log
    // line below.
    EXPECT_EQ(answers.back().reason, PurchaseFailureReason::PaymentDeclined);
    EXPECT_TRUE(Logged(engine::LogType::Log, "failed with reason: UserCancelled; ErrorCode: unknown"));
    EXPECT_FALSE(log.HasErrors());
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 0);
}

TEST_F(Adapter, APurchaseTheStoreLeavesUnansweredFailsAfterSixtySecondsAndCountsWhenItCompletes) {
    Buy("pack", Outcome::Defer);
    // Taken while the purchase is in progress, to compare with the report that arrives after the
    // lock has gone.
    const std::string requestId = adapter->CurrentTransactionId();
    // 590 steps of 0.1 seconds make 59 seconds, just inside the limit of 60. The next 20 steps
    // reach 61 and must bring the failure.
    h.Step(59 * 10, 0.1);
    EXPECT_TRUE(answers.empty());
    h.Step(2 * 10, 0.1);
    EXPECT_EQ(answers, (std::vector<Answer>{{false, PurchaseFailureReason::PurchasingUnavailable}}));
    EXPECT_TRUE(log.Contains("ErrorCode: lock purchase timeout ..."));
    EXPECT_FALSE(adapter->HasPurchaseInProgress());

    int finished = 0;
    // Adds 1 for a success and 0 for a failure, so finished counts successful purchases only.
    shop->IAPFinishedEvent().Subscribe(
        [&](kl::KLProduct&, const kl::IAPFinishedArgs& args) { finished += args.TransactionSucceeded(); });
    // The time-out ends only the waiting, not the payment. The store may still approve it, and
    // then the player must get everything that was paid for.
    PurchaseService::ResolveDeferred(true);
    h.Step();
    // A paid purchase, late: with its bonus, counted, reported under its own request id.
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 3);
    EXPECT_EQ(wallet->GetCreditValue("Coins"), 5);
    EXPECT_EQ(shop->GetProduct("pack")->PurchaseCount(), 1);
    EXPECT_EQ(finished, 1);
    auto purchase = hub->Named("kl_iap_purchase");
    ASSERT_EQ(purchase.size(), 1u);
    EXPECT_EQ(purchase[0]["kiap_id"], requestId);
    EXPECT_EQ(purchase[0]["kpurchase_restore"], "0");
    EXPECT_EQ(hub->increments["cumulative_purchases"], 1);
    EXPECT_EQ(answers.size(), 1u) << "the answer was given once, at the time-out";
}

TEST_F(Adapter, ALockReleasedEarlyLeavesNoTimerToFailALaterPurchase) {
    Buy("pack", Outcome::Cancel);
    h.Step();
    // The gift is bought 30 seconds after the cancelled pack. After 35 more, the pack's 60 seconds
    // are over at 65, but the gift has waited only 35 and must still be in progress. Another 30
    // bring the gift to 65 seconds, and now it fails by its own timer.
    h.Step(30 * 10, 0.1);
    answers.clear();
    Buy("gift", Outcome::Defer);
    h.Step(35 * 10, 0.1);  // past the first purchase's 60 s
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(adapter->HasPurchaseInProgress());
    h.Step(30 * 10, 0.1);
    EXPECT_EQ(answers, (std::vector<Answer>{{false, PurchaseFailureReason::PurchasingUnavailable}}));
    EXPECT_EQ(failures.back().first, "gift");
}

TEST_F(Adapter, AnotherProductsLateFailureLeavesThePurchaseInProgressAlone) {
    Buy("pack", Outcome::Defer);
    // After 61 seconds the pack has timed out and freed the lock, but its payment is still open at
    // the store, so the gift can start beside it.
    h.Step(61 * 10, 0.1);
    ASSERT_EQ(answers.size(), 1u);
    Buy("gift", Outcome::Defer);
    PurchaseService::ResolveDeferred(false);  // the pack's payment is declined after all
    h.Step();
    // The pack's failure is raised under its own name. Releasing the lock without comparing
    // products would end the gift's purchase here.
    EXPECT_EQ(failures.back(), std::make_pair(std::string("pack"), PurchaseFailureReason::PaymentDeclined));
    EXPECT_TRUE(adapter->HasPurchaseInProgress());
    EXPECT_EQ(answers.size(), 1u) << "the gift's purchase still waits";
    PurchaseService::ResolveDeferred(true);
    h.Step();
    EXPECT_EQ(answers.back(), (Answer{true, PurchaseFailureReason::Unknown}));
    // One Coin is the gift alone; the declined pack would have added its bonus of 5.
    EXPECT_EQ(wallet->GetCreditValue("Coins"), 1);
}

TEST_F(Adapter, ForgedAndReplayedReceiptsDeliverNothing) {
    PurchaseService::DeliverForgedForTests("com.example.pack");
    h.Step();
    EXPECT_TRUE(log.Contains("Purchase of product pack refused: its receipt signature does not match"));
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 0);
    // A receipt that fails its check is answered with Pending, so the store is not told that the
    // product was delivered.
    EXPECT_EQ(PurchaseService::CallLog().Last("ProcessPurchase")->Argument("result"), "Pending");

    Buy("pack");
    h.Step();
    ASSERT_EQ(wallet->GetCreditValue("Packs"), 3);
    // The transaction id is read from the service's call log, because replaying needs the id of
    // the purchase just delivered.
    const std::string transaction = *PurchaseService::CallLog().Last("ProcessPurchase")->Argument("transactionId");
    PurchaseService::ReplayForTests(transaction);
    h.Step();
    EXPECT_EQ(wallet->GetCreditValue("Packs"), 3);
    // A replay is answered with Complete, as its goods were handed over the first time. It adds no
    // credits, purchase event or revenue, so each count stays at 1.
    EXPECT_EQ(PurchaseService::CallLog().Last("ProcessPurchase")->Argument("result"), "Complete");
    EXPECT_EQ(hub->Named("kl_iap_purchase").size(), 1u);
    EXPECT_EQ(hub->purchases.size(), 1u);
    EXPECT_TRUE(log.Contains("was delivered before; it is not delivered again"));
}

TEST_F(Adapter, APurchaseTheShopCannotDeliverStaysWithTheStore) {
    // The store approves this purchase, but the amount of 0 makes the delivery fail.
    Buy("broken");
    h.Step();
    EXPECT_EQ(answers, (std::vector<Answer>{{false, PurchaseFailureReason::Unknown}}));
    ASSERT_EQ(PurchaseService::Transactions().size(), 1u);
    // The transaction stays open at the store, so the payment is not closed without goods. No
    // revenue is reported either, yet the lock is released and the player can buy something else.
    EXPECT_EQ(PurchaseService::Transactions()[0].state, PurchaseService::Transaction::State::Unfinished);
    EXPECT_TRUE(hub->Named("kl_iap_purchase").empty());
    EXPECT_TRUE(hub->purchases.empty());
    EXPECT_FALSE(adapter->HasPurchaseInProgress());
}

TEST_F(Adapter, PricesComeFromTheStoreOnceItIsInitialised) {
    // The price is the store's own formatted text, passed on unchanged. Every case without one
    // gives "Unavailable", so callers need no check for an empty price.
    EXPECT_EQ(shop->GetProduct("pack")->IAPPrice(), "R$ 4,99");
    EXPECT_EQ(shop->GetProduct("coins")->IAPPrice(), "Unavailable") << "not sold at the store";
    EXPECT_EQ(shop->GetProduct("missing")->IAPPrice(), "Unavailable") << "not known to the store";
    kl::MoxelIAPManager fresh(nullptr);
    // The product is known to the store, but this adapter was never initialised and so has no
    // price to give.
    EXPECT_EQ(fresh.GetProductLocalizedPrice(*shop->GetProduct("pack")), "Unavailable");
    EXPECT_TRUE(log.Contains("Get Product Localized Price:pack"));
}

TEST_F(Adapter, RestoreIsAnAppleStoreService) {
    // An optional tells a callback that never ran from one that ran with false. It is emptied
    // between the two calls for the same reason.
    std::optional<bool> restored;
    adapter->RestorePurchases([&](bool ok) { restored = ok; });
    EXPECT_EQ(restored, false);
    // An unsupported platform is only information, while restoring before initialisation, checked
    // below, is logged as an error.
    EXPECT_TRUE(Logged(engine::LogType::Log, "RestorePurchases FAIL. Not supported on this platform. Current = Google"));
    restored.reset();
    kl::MoxelIAPManager(nullptr).RestorePurchases([&](bool ok) { restored = ok; });
    EXPECT_EQ(restored, false);
    EXPECT_TRUE(Logged(engine::LogType::Error, "RestorePurchases FAIL. Not initialized."));
}

class AppleAdapter : public Adapter {
protected:
    // Only the store name differs from the base fixture, which is enough to make restoring
    // available.
    AppleAdapter() : Adapter("Apple") {}
};

TEST_F(AppleAdapter, ARestoreDuringAPurchaseLeavesThatPurchaseItsLock) {
    // The badge has to be owned before the restore, so that the store has something to bring back.
    Buy("badge");
    h.Step();
    ASSERT_EQ(wallet->GetCreditValue("Badge"), 1);
    answers.clear();

    // Deferred, so the pack still holds the lock when the restored badge comes in.
    Buy("pack", Outcome::Defer);
    bool restored = false;
    auto promise = shop->RestorePurchases();
    promise.Then([&] { restored = true; });
    h.Step();
    EXPECT_TRUE(restored);
    EXPECT_TRUE(log.Contains("Ignoring product badge restoration because it was already processed 1 times"));
    auto purchases = hub->Named("kl_iap_purchase");
    // The two events are the badge bought and the badge restored; the pack is not paid yet. A
    // restore has no request of its own, so its id is empty and its flag is "1".
    ASSERT_EQ(purchases.size(), 2u);
    EXPECT_EQ(purchases[1]["kpurchase_restore"], "1");
    EXPECT_EQ(purchases[1]["kiap_id"], "");
    EXPECT_TRUE(answers.empty()) << "the restored badge is not the pack's answer";
    EXPECT_TRUE(adapter->HasPurchaseInProgress());

    // The pack now gets its own answer and its full content, which shows that the restore neither
    // ended its purchase nor changed how it is delivered.
    PurchaseService::ResolveDeferred(true);
    h.Step();
    EXPECT_EQ(answers, (std::vector<Answer>{{true, PurchaseFailureReason::Unknown}}));
    EXPECT_EQ(wallet->GetCreditValue("Coins"), 5) << "the pack came with its bonus";

    // A failing restore must reject the promise, so that a caller waiting for it is not left
    // without an answer.
    PurchaseService::FailNextRestore();
    auto failed = shop->RestorePurchases();
    h.Step();
    EXPECT_TRUE(failed.IsRejected());
}

TEST(IAPStoreBuilder, NamesTheStoreAndItsModule) {
    EXPECT_EQ(kl::IAPStoreBuilder().SetStoreType(kl::StoreName::Google).Build().StoreName(), "GooglePlay");
    EXPECT_EQ(kl::IAPStoreBuilder().SetStoreType(kl::StoreName::Apple).Build().StoreName(), "AppleAppStore");
    auto amazon = kl::IAPStoreBuilder().SetStoreType(kl::StoreName::Amazon).Build();
    EXPECT_EQ(amazon.StoreName(), "AmazonApps");
    EXPECT_EQ(amazon.PurchasingModule()->appStore(), sdk::iap::AppStore::AmazonAppStore);
    // A store type outside the known ones still builds, with an empty name; only leaving the type
    // out altogether, as below, throws.
    EXPECT_EQ(kl::IAPStoreBuilder().SetStoreType(static_cast<kl::StoreName>(9)).Build().StoreName(), "");
    try {
        kl::IAPStoreBuilder().Build();
        ADD_FAILURE() << "no failure";
    } catch (const kl::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "[IAPStoreBuilder] must set up store type before building a store");
    }
}

}  // namespace
