// The purchase-service stand-in: initialisation, what the player answers, the store's keeping of
// unfinished purchases across launches, restores, the confirmation dialog and its signed receipts.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/sdk/iap/PurchaseDialog.h"
#include "platform/sdk/iap/PurchaseService.h"
#include "platform/sdk/iap/ReceiptValidator.h"

namespace {

using namespace sdk::iap;
using Outcome = PurchaseService::Outcome;

// Runs the purchase service through whole launches against a listener that records what it is
// told. A typical test initialises the service, queues the player's answer, initiates a purchase
// and steps the headless engine, because results arrive on a later step; it then reads the
// listener's deliveries and failures or the service's transaction list. The service is reached
// through static calls, so a new launch is imitated by resetting it and initialising it with a
// fresh listener. Whether the listener answers complete or pending decides if the store keeps a
// purchase for another delivery.
constexpr const char* PACK = "pack";
constexpr const char* PACK_STORE_ID = "com.example.pack";
constexpr const char* BADGE = "badge";

class Listener final : public IStoreListener {
public:
    // Copies taken at the moment of delivery. They stay readable after the product itself has lost
    // its receipt, which happens to a consumable once its purchase is completed.
    struct Delivery {
        std::string id;
        std::string transactionId;
        std::string receipt;
    };

    // Keeps bare addresses and owns neither object. Both pointers stay null when initialisation
    // fails, so a test has to know it succeeded before going through them.
    void OnInitialized(IStoreController& c, IExtensionProvider& e) override {
        controller = &c;
        extensions = &e;
    }
    void OnInitializeFailed(InitializationFailureReason error) override { initFailure = error; }
    // Records first and then returns whatever the test has put in the answer field, so the answer
    // must be set before the step that delivers the purchase.
    PurchaseProcessingResult ProcessPurchase(Product& product) override {
        deliveries.push_back({product.definition().id, product.transactionID(), product.receipt()});
        return answer;
    }
    void OnPurchaseFailed(Product& product, PurchaseFailureReason reason) override {
        failures.emplace_back(product.definition().id, reason);
    }

    IStoreController* controller = nullptr;
    IExtensionProvider* extensions = nullptr;
    // Empty as long as no failure has been reported, which keeps "not failed" apart from every
    // reason.
    std::optional<InitializationFailureReason> initFailure;
    std::vector<Delivery> deliveries;
    std::vector<std::pair<std::string, PurchaseFailureReason>> failures;
    PurchaseProcessingResult answer = PurchaseProcessingResult::Complete;
};

class PurchaseServiceTest : public ::testing::Test {
protected:
    // The last flag of an entry is what surfaces as availableToPurchase: the retired product is
    // known to the store but not for sale. The engine member is already constructed when this body
    // runs.
    PurchaseServiceTest() {
        PurchaseService::SetCatalogue({
            {PACK_STORE_ID, ProductType::Consumable, "A pack", "R$ 4,99", 4.99, "BRL", true},
            {"com.example.badge", ProductType::NonConsumable, "A badge", "R$ 9,90", 9.9, "BRL", true},
            {"com.example.retired", ProductType::Consumable, "Retired", "R$ 1,00", 1, "BRL", false},
        });
    }

    // A new launch: the service forgets what it held in memory; its files stay.
    std::shared_ptr<Listener> Launch() {
        // The reset comes before the new catalogue, so the relaunched service starts from the
        // entries given here. They leave out the retired product, so a test that needs it has to
        // use Initialized instead.
        PurchaseService::ResetForTests();
        PurchaseService::SetCatalogue({
            {PACK_STORE_ID, ProductType::Consumable, "A pack", "R$ 4,99", 4.99, "BRL", true},
            {"com.example.badge", ProductType::NonConsumable, "A badge", "R$ 9,90", 9.9, "BRL", true},
        });
        return Initialized();
    }

    // Registers four products: two on sale, one retired and one that has no catalogue entry at
    // all. It does not insist on success: after a forced failure the returned listener has a null
    // controller and a reason in initFailure.
    std::shared_ptr<Listener> Initialized() {
        auto listener = std::make_shared<Listener>();
        auto builder = ConfigurationBuilder::Instance(PurchasingModule::Standard());
        builder.AddProduct(PACK, ProductType::Consumable, {{"GooglePlay", PACK_STORE_ID}})
            .AddProduct(BADGE, ProductType::NonConsumable, {{"GooglePlay", "com.example.badge"}})
            .AddProduct("retired", ProductType::Consumable, {{"GooglePlay", "com.example.retired"}})
            .AddProduct("unknown", ProductType::Consumable);
        PurchaseService::Initialize(listener, builder);
        EXPECT_EQ(listener->controller, nullptr) << "initialisation completes later, never inside the call";
        // One step brings the answer and also whatever the store hands over again at start-up,
        // which is why tests can look at the deliveries straight after Launch.
        h.Step();
        // The fixture shares ownership until it is destroyed, so a listener outlives a caller that
        // drops the returned pointer at once, as Launch()->deliveries does.
        keep.push_back(listener);
        return listener;
    }

    // Dereferences the controller and the lookup result unchecked. Use it after a successful
    // initialisation and with an id that the catalogue knows.
    Product& P(Listener& l, const char* id) { return *l.controller->products().WithID(id); }

    // Members are destroyed in reverse order: the listeners' references go first and the engine
    // last.
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    std::vector<std::shared_ptr<Listener>> keep;
};

TEST_F(PurchaseServiceTest, InitialisationOffersTheKnownProductsWithTheirStorePrices) {
    auto l = Initialized();
    ASSERT_NE(l->controller, nullptr);
    // An id without a catalogue entry yields no product, while the retired one below exists and is
    // merely not purchasable.
    EXPECT_EQ(l->controller->products().WithID("unknown"), nullptr);
    Product& pack = P(*l, PACK);
    EXPECT_EQ(pack.definition().storeSpecificId, PACK_STORE_ID);
    EXPECT_EQ(pack.metadata().localizedPriceString, "R$ 4,99");
    EXPECT_DOUBLE_EQ(pack.metadata().localizedPrice, 4.99);
    EXPECT_EQ(pack.metadata().isoCurrencyCode, "BRL");
    EXPECT_FALSE(pack.hasReceipt());
    EXPECT_FALSE(P(*l, "retired").availableToPurchase());

    // The forced failure is used up by one initialisation. The next one, with an empty catalogue,
    // reports its own reason because none of the four ids finds a match.
    PurchaseService::FailNextInitialization(InitializationFailureReason::AppNotKnown);
    auto failed = Initialized();
    EXPECT_EQ(failed->initFailure, InitializationFailureReason::AppNotKnown);
    PurchaseService::SetCatalogue({});
    EXPECT_EQ(Initialized()->initFailure, InitializationFailureReason::NoProductsAvailable);
}

TEST_F(PurchaseServiceTest, TheAnswersOfThePlayerReachTheListenerLater) {
    struct Case {
        Outcome outcome;
        PurchaseFailureReason given;
        PurchaseFailureReason reported;
    };
    // Cancel and Decline report their own reason whatever was given: Unknown goes in and
    // UserCancelled or PaymentDeclined comes out. Fail passes the given reason through unchanged.
    const Case cases[] = {
        {Outcome::Cancel, PurchaseFailureReason::Unknown, PurchaseFailureReason::UserCancelled},
        {Outcome::Decline, PurchaseFailureReason::Unknown, PurchaseFailureReason::PaymentDeclined},
        {Outcome::Fail, PurchaseFailureReason::SignatureInvalid, PurchaseFailureReason::SignatureInvalid},
    };
    auto l = Initialized();
    for (const Case& c : cases) {
        // Cleared for each case so that the size check below counts this case's failure alone.
        l->failures.clear();
        PurchaseService::QueueOutcome(c.outcome, c.given);
        l->controller->InitiatePurchase(P(*l, PACK));
        EXPECT_TRUE(l->failures.empty());
        h.Step();
        ASSERT_EQ(l->failures.size(), 1u);
        EXPECT_EQ(l->failures[0].second, c.reported);
    }
    EXPECT_TRUE(l->deliveries.empty());

    l->failures.clear();
    // No outcome is queued here: the refusal follows from the product's availability, not from an
    // answer of the player.
    l->controller->InitiatePurchase(P(*l, "retired"));
    h.Step();
    EXPECT_EQ(l->failures.at(0).second, PurchaseFailureReason::ProductUnavailable);
}

TEST_F(PurchaseServiceTest, AnApprovedPurchaseCarriesAReceiptTheStoreSigned) {
    auto l = Initialized();
    PurchaseService::QueueOutcome(Outcome::Approve);
    l->controller->InitiatePurchase(P(*l, PACK));
    // An approval is given two steps, where the refusals in the test above are given one.
    h.Step(2);
    ASSERT_EQ(l->deliveries.size(), 1u);
    const auto& delivery = l->deliveries[0];
    // Checked with the service's own key. The verified fields are then compared with the delivery
    // and the store id, so a valid receipt for some other purchase would not pass.
    auto verified = ReceiptValidator(PurchaseService::LicenseKey()).Validate(delivery.receipt);
    ASSERT_TRUE(verified) << verified.Error();
    EXPECT_EQ(verified->transactionId, delivery.transactionId);
    EXPECT_EQ(verified->productId, PACK_STORE_ID);
    EXPECT_EQ(verified->store, "GooglePlay");
    // Completed consumables are gone from the store.
    EXPECT_TRUE(PurchaseService::Transactions().empty());
    // Completing a consumable also clears the receipt from the product, so it can no longer be
    // read there afterwards.
    EXPECT_FALSE(P(*l, PACK).hasReceipt());
}

TEST_F(PurchaseServiceTest, APendingPurchaseIsDeliveredAgainAtTheNextLaunchUntilCompleted) {
    auto first = Initialized();
    // Has to be set before the purchase is delivered; with the default answer the transaction
    // would be finished and nothing would be left for the next launch.
    first->answer = PurchaseProcessingResult::Pending;
    PurchaseService::QueueOutcome(Outcome::Approve);
    first->controller->InitiatePurchase(P(*first, PACK));
    h.Step(2);
    ASSERT_EQ(first->deliveries.size(), 1u);
    ASSERT_EQ(PurchaseService::Transactions().size(), 1u);
    EXPECT_EQ(PurchaseService::Transactions()[0].state, PurchaseService::Transaction::State::Unfinished);

    // The new listener answers Complete by default, so this second delivery finishes the purchase
    // and the third launch below gets nothing. The equal transaction ids show that it is the same
    // purchase and not a new one.
    auto second = Launch();
    ASSERT_EQ(second->deliveries.size(), 1u);
    EXPECT_EQ(second->deliveries[0].transactionId, first->deliveries[0].transactionId);
    EXPECT_TRUE(PurchaseService::Transactions().empty()) << "completed at the second delivery";
    EXPECT_TRUE(Launch()->deliveries.empty());
}

TEST_F(PurchaseServiceTest, ConfirmingAPendingPurchaseFinishesIt) {
    auto l = Initialized();
    l->answer = PurchaseProcessingResult::Pending;
    PurchaseService::QueueOutcome(Outcome::Approve);
    l->controller->InitiatePurchase(P(*l, PACK));
    h.Step(2);
    // Takes effect inside the call: the transaction list is checked without a step in between.
    l->controller->ConfirmPendingPurchase(P(*l, PACK));
    EXPECT_TRUE(PurchaseService::Transactions().empty());
    EXPECT_TRUE(Launch()->deliveries.empty());
}

TEST_F(PurchaseServiceTest, ADeferredPurchaseWaitsForItsApprovalEvenAcrossLaunches) {
    auto l = Initialized();
    // Queued outcomes are used up one per purchase, so two are needed for the two purchases below.
    PurchaseService::QueueOutcome(Outcome::Defer);
    PurchaseService::QueueOutcome(Outcome::Defer);
    l->controller->InitiatePurchase(P(*l, PACK));
    h.Step(2);
    l->controller->InitiatePurchase(P(*l, BADGE));
    h.Step(2);
    // A deferral counts as neither success nor failure; the listener hears nothing until it is
    // resolved.
    EXPECT_TRUE(l->deliveries.empty());
    EXPECT_TRUE(l->failures.empty());
    EXPECT_EQ(PurchaseService::DeferredCount(), 2u);

    auto later = Launch();
    EXPECT_TRUE(later->deliveries.empty());
    // Each call resolves one deferral, the oldest first. The pack was deferred before the badge,
    // so true delivers the pack and the later false makes the badge fail with PaymentDeclined.
    PurchaseService::ResolveDeferred(true);
    h.Step();
    ASSERT_EQ(later->deliveries.size(), 1u);
    EXPECT_EQ(later->deliveries[0].id, PACK);
    PurchaseService::ResolveDeferred(false);
    h.Step();
    ASSERT_EQ(later->failures.size(), 1u);
    EXPECT_EQ(later->failures[0], std::make_pair(std::string(BADGE), PurchaseFailureReason::PaymentDeclined));
    EXPECT_EQ(PurchaseService::DeferredCount(), 0u);
}

TEST_F(PurchaseServiceTest, AnOwnedNonConsumableHasItsReceiptAndCannotBeBoughtAgain) {
    auto l = Initialized();
    PurchaseService::QueueOutcome(Outcome::Approve);
    l->controller->InitiatePurchase(P(*l, BADGE));
    h.Step(2);
    ASSERT_EQ(l->deliveries.size(), 1u);

    // The purchase was completed, yet the non-consumable still has its receipt after a relaunch,
    // unlike a consumable. That ownership is what turns the next attempt into a
    // DuplicateTransaction without asking the player.
    auto later = Launch();
    EXPECT_TRUE(P(*later, BADGE).hasReceipt());
    later->controller->InitiatePurchase(P(*later, BADGE));
    h.Step();
    EXPECT_EQ(later->failures.at(0).second, PurchaseFailureReason::DuplicateTransaction);

    // An Apple restore hands the owned non-consumables over again, then answers.
    std::optional<bool> restored;
    later->extensions->GetAppleExtensions().RestoreTransactions([&](bool ok) { restored = ok; });
    // This tests that the optional is still empty, meaning that no answer has come inside the
    // call; a restored value of false would not pass here.
    EXPECT_FALSE(restored);
    h.Step();
    EXPECT_EQ(restored, true);
    // The relaunch delivered nothing by itself, since the purchase was already completed, so the
    // single delivery comes from the restore. It carries the transaction id of the original
    // purchase.
    ASSERT_EQ(later->deliveries.size(), 1u);
    EXPECT_EQ(later->deliveries[0].transactionId, l->deliveries[0].transactionId);
    // The variable still holds true from the restore before, so reading false afterwards shows
    // that a second answer has really arrived.
    PurchaseService::FailNextRestore();
    later->extensions->GetAppleExtensions().RestoreTransactions([&](bool ok) { restored = ok; });
    h.Step();
    EXPECT_EQ(restored, false);
}

TEST_F(PurchaseServiceTest, WithoutAQueuedAnswerTheDialogAsksThePlayer) {
    auto l = Initialized();
    engine::testing::PointerDriver pointer(h);
    // Finds the button by its object name among the transforms, taps the point where it is on the
    // screen and steps once so that the tap is handled. A failed ASSERT leaves only this lambda;
    // the test itself carries on.
    auto tap = [&](const char* button) {
        engine::GameObject* dialog = PurchaseDialog::Current();
        ASSERT_NE(dialog, nullptr);
        engine::GameObject* target = nullptr;
        for (auto* object : engine::FindObjectsOfType<engine::Transform>())
            if (object->gameObject()->name() == button) target = object->gameObject();
        ASSERT_NE(target, nullptr);
        pointer.Tap(engine::testing::ScreenPointOf(target));
        h.Step();
    };

    // Nothing is queued, so this purchase opens the dialog and stays undecided. The badge purchase
    // made meanwhile is refused, and the cancel below still belongs to the pack, giving two
    // failures in that order.
    l->controller->InitiatePurchase(P(*l, PACK));
    h.Step();
    l->controller->InitiatePurchase(P(*l, BADGE));
    h.Step();
    EXPECT_EQ(l->failures.at(0).second, PurchaseFailureReason::ExistingPurchasePending);
    tap(PurchaseDialog::CANCEL_BUTTON);
    EXPECT_EQ(PurchaseDialog::Current(), nullptr);
    ASSERT_EQ(l->failures.size(), 2u);
    EXPECT_EQ(l->failures[1].second, PurchaseFailureReason::UserCancelled);

    l->controller->InitiatePurchase(P(*l, PACK));
    h.Step();
    tap(PurchaseDialog::BUY_BUTTON);
    // The tap has already stepped once; this further step makes up the two that an approved
    // purchase is given elsewhere.
    h.Step();
    ASSERT_EQ(l->deliveries.size(), 1u);
    EXPECT_EQ(l->deliveries[0].id, PACK);
}

TEST_F(PurchaseServiceTest, ReceiptsThatDoNotCheckOutAreRefusedWithTheirReason) {
    auto l = Initialized();
    PurchaseService::QueueOutcome(Outcome::Approve);
    l->controller->InitiatePurchase(P(*l, PACK));
    h.Step(2);
    const std::string good = l->deliveries.at(0).receipt;
    const ReceiptValidator validator(PurchaseService::LicenseKey());
    ASSERT_TRUE(validator.Validate(good));

    // Replaces the first match in a copy of the genuine receipt. If the text is absent the
    // expectation fails and replace then throws, because the position is npos, so a changed
    // receipt format cannot quietly leave a case unaltered.
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Three texts that are no receipts, three genuine receipts with one detail altered (the
    // transaction id, the product, the signature) and one text a single byte over the size limit.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        edit("\"TransactionID\":\"TX.", "\"TransactionID\":\"TY."),
        edit(PACK_STORE_ID, "com.example.badge"),
        edit("\"Signature\":\"", "\"Signature\":\"A"),
        std::string(ReceiptValidator::MAX_RECEIPT_BYTES + 1, ' '),
    };
    for (const std::string& receipt : cases) EXPECT_FALSE(validator.Validate(receipt)) << receipt;

    // Signed by someone else.
    PurchaseService::DeliverForgedForTests(PACK_STORE_ID);
    h.Step();
    // The service hands the forged receipt to the listener like any other; it is the validator
    // that turns it down.
    ASSERT_EQ(l->deliveries.size(), 2u);
    auto forged = validator.Validate(l->deliveries[1].receipt);
    ASSERT_FALSE(forged);
    EXPECT_EQ(forged.Error(), "signature does not match");
    // Another store's key refuses a genuine receipt.
    EXPECT_FALSE(ReceiptValidator(EncodeBase64(std::string(32, 'k'))).Validate(good));
    // A key that cannot be decoded does not stop the validator from being constructed; the refusal
    // comes from Validate.
    EXPECT_FALSE(ReceiptValidator("not a key").Validate(good));
}

// Lengths zero to three cover each padding form: none, two signs and one sign. The last sample
// passes its length explicitly because it starts with a zero byte. Among the refused texts, "YQ"
// lacks its padding, and "YR==" would give the same byte as "YQ==" but has a leftover bit set: R
// is 17, binary 010001, and its low four bits must be zero.
TEST(Base64, RoundTripsAndRefusesWhatIsNotCanonical) {
    for (std::string bytes :
         {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("\0\xff\x10", 3)}) {
        auto decoded = DecodeBase64(EncodeBase64(bytes));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, bytes);
    }
    for (const char* text : {"a", "abc", "ab=c", "YQ", "YR==", "****"}) EXPECT_FALSE(DecodeBase64(text)) << text;
}

}  // namespace
