// The credit wallet: where balances come from, how changes are checked and applied, what they
// report, and when they are saved.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "frame/ArgumentException.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLTimer.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "store/CreditManager.h"
#include "store/ShopAnalytics.h"

namespace {

using kl::CreditManager;
using kl::CreditMap;
using store_test::MemoryStore;

// Tests put raw text under this key before Make to stage an earlier save, and count the writes to
// it afterwards.
constexpr const char* KEY = CreditManager::PERSISTENT_CREDITS_KEY;

// The starting balances 3, 0 and 1 are what the tests below calculate from. Only Packs is saved at
// once; a change to Coins or Gems waits for the timer. The order here is also the order CreditKeys
// must give.
const char* CREDITS_ASSET = R"({"$type": "KLCreditConfig", "credits": [
    {"Name": "Coins", "Type": 0, "Value": 3},
    {"Name": "Packs", "Type": 1, "Value": 0, "SaveAtOnce": true},
    {"Name": "Gems", "Type": 2, "Value": 1}]})";

class Wallet : public ::testing::Test {
protected:
    Wallet() { store_test::UseResources(h.dataFolder() / "resources", {{"KLShop/Credits.json", CREDITS_ASSET}}); }

    // Call it after staging the save and the remote values, since Initialize reads them. A second
    // call replaces the wallet, which ends references to the earlier one, but keeps the store, the
    // log and the recorded events.
    CreditManager& Make(bool withRemote = true) {
        wallet = std::make_unique<CreditManager>(store, withRemote ? remote : nullptr, kl::KLTimer::SharedInstance(),
                                                 std::make_shared<kl::ShopAnalytics>(hub));
        // Subscribed before Initialize, so that an event raised while loading would be recorded
        // too.
        wallet->CreditChangedEvent().Subscribe([this](const std::string& name) { changed.push_back(name); });
        wallet->Initialize();
        return *wallet;
    }
    // Reads the stored text and not the wallet's memory, and throws if the credit was never saved.
    double Saved(const std::string& name) const { return store.Json(KEY).at(name).get<double>(); }
    std::vector<store_test::RecordingAnalytics::Event> Transactions() const { return hub->Named("kl_virtual_transaction"); }

    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    MemoryStore store;
    std::shared_ptr<store_test::FakeRemoteConfig> remote = std::make_shared<store_test::FakeRemoteConfig>();
    std::shared_ptr<store_test::RecordingAnalytics> hub = std::make_shared<store_test::RecordingAnalytics>();
    std::unique_ptr<CreditManager> wallet;
    std::vector<std::string> changed;
};

TEST_F(Wallet, BalancesComeFromTheSaveThenTheRemoteDefaultsThenTheConfiguration) {
    // A null pointer means there is no save, or no remote value, at all; that differs from text
    // that cannot be read.
    struct Case {
        const char* saved;
        const char* remoteValue;
        double coins;
        double gems;
    };
    // Each credit is resolved alone. In the first case Coins is 7 from the save although the
    // remote default says 5, and Gems, named in neither, falls back to the configured 1. Quoted
    // numbers count only in the remote defaults: "5" there gives 5, but "7" in the save is passed
    // over and gives 3.
    const Case cases[] = {
        {R"({"Coins": 7})", R"({"Coins": 5})", 7, 1},
        {nullptr, R"({"Coins": 5})", 5, 1},
        {nullptr, nullptr, 3, 1},
        {nullptr, R"({"Coins": "5"})", 5, 1},            // quoted numbers read as numbers
        {nullptr, R"({"Coins": -2, "Gems": 4})", 3, 4},  // a negative default is skipped alone
        {nullptr, R"({"Coins": "lots"})", 3, 1},
        {nullptr, R"([5])", 3, 1},  // not a map: skipped whole
        {nullptr, "not json", 3, 1},
        {R"({"Coins": -1})", R"({"Coins": 5})", 5, 1},  // a negative balance is never taken
        {R"({"Coins": "7"})", nullptr, 3, 1},
        {R"({"Coins": 7, "Gems": null})", nullptr, 7, 1},
        {"not json", R"({"Coins": 5})", 5, 1},
        {"null", nullptr, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.saved ? c.saved : "-") + " / " + (c.remoteValue ? c.remoteValue : "-"));
        // Save and remote values are cleared for each case, or a case that leaves one out would
        // inherit it from the case before.
        store = MemoryStore{};
        remote->values.clear();
        if (c.saved) store.texts[KEY] = c.saved;
        if (c.remoteValue) remote->values[CreditManager::REMOTE_CONFIG_CREDITS_KEY] = c.remoteValue;
        CreditManager& w = Make();
        EXPECT_TRUE(w.Initialized());
        EXPECT_EQ(w.GetCreditValue("Coins"), c.coins);
        EXPECT_EQ(w.GetCreditValue("Gems"), c.gems);
        EXPECT_EQ(w.GetCreditValue("Packs"), 0);
    }
    EXPECT_TRUE(changed.empty()) << "loading raises no event";
    EXPECT_TRUE(hub->events.empty()) << "loading reports nothing";
}

TEST_F(Wallet, SavedCreditsNoLongerConfiguredStayInTheSaveUnseen) {
    store.texts[KEY] = R"({"Coins": 7, "Retired": 12})";
    remote->values[CreditManager::REMOTE_CONFIG_CREDITS_KEY] = R"({"Unknown": 4})";
    CreditManager& w = Make();
    // Only configured names become credits, so neither Retired from the save nor Unknown from the
    // remote defaults is listed.
    EXPECT_EQ(w.CreditKeys(), (std::vector<std::string>{"Coins", "Packs", "Gems"}));
    EXPECT_THROW(w.GetCreditValue("Retired"), kl::KeyNotFoundException);
    EXPECT_TRUE(log.Contains("The saved credit Retired is not configured; it is kept in the save"));
    // Saving writes the configured balances together with the unseen 12 of Retired, so a credit
    // that is configured again later can still find its amount. The remote-only name must not slip
    // into the save.
    w.ForcePersist();
    EXPECT_EQ(Saved("Coins"), 7);
    EXPECT_EQ(Saved("Retired"), 12);
    EXPECT_FALSE(store.Json(KEY).contains("Unknown"));
}

TEST_F(Wallet, WithoutRemoteConfigurationTheShippedDefaultsServeAndThatIsSaidOnce) {
    Make(false);
    EXPECT_EQ(wallet->GetCreditValue("Coins"), 3);
    // The log is shared by both wallets, so the count of 1 shows that the message is not repeated
    // for a new wallet.
    Make(false);
    EXPECT_EQ(log.Count("No remote configuration; the shipped default credits are used"), 1);
}

TEST_F(Wallet, ARefusedChangeChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(CreditManager&)> change;
        std::function<void()> expectFailure;
    };
    // One wallet serves the whole table, and the calls below hold a reference to it. A refusal
    // that left something behind would therefore show in the checks that follow.
    CreditManager& w = Make();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Wraps a call so that it runs later, inside the loop. It catches the exception itself because
    // the parameter name must be checked as well as the type; reaching the line after the call
    // means nothing was thrown.
    auto outOfRange = [](auto call) {
        return [call] {
            try {
                call();
                ADD_FAILURE() << "no failure";
            } catch (const kl::ArgumentOutOfRangeException& e) {
                EXPECT_EQ(e.ParamName(), "value");
            }
        };
    };
    // Works like outOfRange, but for a valid amount the balance cannot cover, which is told apart
    // by its message.
    auto negative = [](auto call) {
        return [call] {
            try {
                call();
                ADD_FAILURE() << "no failure";
            } catch (const kl::InvalidOperationException& e) {
                EXPECT_STREQ(e.what(), "negative result");
            }
        };
    };
    auto unknown = [](auto call) { return [call] { EXPECT_THROW(call(), kl::KeyNotFoundException); }; };
    // The map cases fail on their second entry on purpose. Taking 1 from 3 Coins would work, but
    // taking 2 from 1 Gem gives -1, so Coins must still be 3 afterwards: the whole map is checked
    // before any of it is applied.
    const Case cases[] = {
        {"add 0", {}, outOfRange([&] { w.AddCredits("Coins", 0, "test"); })},
        {"add -1", {}, outOfRange([&] { w.AddCredits("Coins", -1, "test"); })},
        {"add NaN", {}, outOfRange([&] { w.AddCredits("Coins", nan, "test"); })},
        {"add infinity", {}, outOfRange([&] { w.AddCredits("Coins", inf, "test"); })},
        {"add unknown", {}, unknown([&] { w.AddCredits("Nope", 1, "test"); })},
        {"subtract beyond", {}, negative([&] { w.SubtractCredits("Coins", 4, "test"); })},
        {"subtract a map beyond its second entry", {}, negative([&] {
             w.SubtractCredits(CreditMap{{"Coins", 1}, {"Gems", 2}}, "test");
         })},
        {"add a map with a 0 amount", {}, outOfRange([&] {
             w.AddCredits(CreditMap{{"Coins", 1}, {"Gems", 0}}, "test");
         })},
        {"add a map with an unknown name", {}, unknown([&] {
             w.AddCredits(CreditMap{{"Coins", 1}, {"Nope", 1}}, "test");
         })},
        {"set below 0", {}, outOfRange([&] { w.SetCredits("Coins", -1, "test"); })},
        {"set unknown", {}, unknown([&] { w.SetCredits("Nope", 1, "test"); })},
        {"exchange with a 0 in the price", {}, outOfRange([&] {
             w.ExchangeCredits(CreditMap{{"Coins", 1}, {"Gems", 0}}, CreditMap{{"Packs", 1}}, "test");
         })},
        {"exchange receiving an unknown name", {}, unknown([&] {
             w.ExchangeCredits(CreditMap{{"Coins", 1}}, CreditMap{{"Nope", 1}}, "t");
         })},
    };
    // After each refusal the balances, events, reports, dirty flag and store must all be as they
    // were at the start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.expectFailure();
        EXPECT_EQ(w.GetCreditValue("Coins"), 3);
        EXPECT_EQ(w.GetCreditValue("Gems"), 1);
        EXPECT_EQ(w.GetCreditValue("Packs"), 0);
        EXPECT_TRUE(changed.empty());
        EXPECT_TRUE(hub->events.empty());
        EXPECT_FALSE(w.HasDirtyData());
        EXPECT_TRUE(store.writes.empty());
    }
    EXPECT_TRUE(log.Contains("[KLCreditManager] : invalid credit being added (Nope)"));
}

TEST_F(Wallet, AnExchangeReceivesThenSpendsUnderOneTransaction) {
    CreditManager& w = Make();
    w.SetCredits("Coins", 9, "setup");
    // The setup call raises and reports a change of its own, so the records are emptied before the
    // part under test.
    hub->events.clear();
    changed.clear();
    // A price the player cannot pay is an ordinary answer, false with 9 Coins against 10, whereas
    // an invalid amount or name throws.
    EXPECT_FALSE(w.ExchangeCredits({{"Coins", 10}}, {{"Packs", 1}}, "shop"));
    EXPECT_TRUE(log.Contains("[CreditManager] Not enough credit to perform transaction. "));
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(w.GetCreditValue("Packs"), 0);

    // Brings Coins to exactly 10, which is enough: the price may use up the whole balance.
    w.AddCredits("Coins", 1, "setup");
    hub->events.clear();
    changed.clear();
    EXPECT_TRUE(w.ExchangeCredits({{"Coins", 10}}, {{"Packs", 1}}, "shop"));
    // The received credit is raised before the spent one, and the two reports below follow the
    // same order.
    EXPECT_EQ(changed, (std::vector<std::string>{"Packs", "Coins"}));
    auto events = Transactions();
    ASSERT_EQ(events.size(), 2u);
    // The shared id is what ties the two halves of an exchange together in the reports.
    EXPECT_EQ(events[0]["transaction_id"], events[1]["transaction_id"]);
    EXPECT_EQ(events[0]["transaction_credit"], "Packs");
    // The reported current value is the balance before the change, as text: Packs go from 0 by 1,
    // and Coins from 10 by -10.
    EXPECT_EQ(events[0]["credit_current"], "0");
    EXPECT_EQ(events[0]["credit_delta"], "1");
    EXPECT_EQ(events[1]["credit_current"], "10");
    EXPECT_EQ(events[1]["credit_delta"], "-10");
    EXPECT_EQ(events[1]["transaction_source"], "shop");

    // Spending and receiving one credit: raised first, lowered after.
    w.SetCredits("Gems", 4, "setup");
    hub->events.clear();
    // Traced with 4 Gems: receiving 2 gives 6, then paying 4 leaves 2. The reports therefore start
    // from 4 and from 6.
    EXPECT_TRUE(w.ExchangeCredits({{"Gems", 4}}, {{"Gems", 2}}, "swap"));
    events = Transactions();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["credit_current"], "4");
    EXPECT_EQ(events[1]["credit_current"], "6");
    EXPECT_EQ(w.GetCreditValue("Gems"), 2);
    // An empty price can always be paid, and amounts are compared without rounding, so 2 Gems do
    // not cover 2.5.
    EXPECT_TRUE(w.PlayerHasCredits({}));
    EXPECT_TRUE(w.PlayerHasCredits({{"Gems", 2}}));
    EXPECT_FALSE(w.PlayerHasCredits({{"Gems", 2.5}}));
}

TEST_F(Wallet, SetReportsTheBalanceBeforeAndTheSignedChange) {
    CreditManager& w = Make();
    w.SetCredits("Coins", 5, "a");
    // Coins go from 5 to 2, reported as 5 and -3. A change without a source is reported with the
    // text "null".
    w.SetCredits("Coins", 2, std::nullopt);
    // Zero is a valid balance to set, although zero is refused as an amount to add.
    w.SetCredits("Coins", 0, "b");
    auto events = Transactions();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1]["credit_current"], "5");
    EXPECT_EQ(events[1]["credit_delta"], "-3");
    EXPECT_EQ(events[1]["transaction_source"], "null");
    EXPECT_EQ(events[2]["credit_delta"], "-2");
    // Separate changes get separate transaction ids, unlike the two halves of an exchange.
    EXPECT_NE(events[0]["transaction_id"], events[1]["transaction_id"]);
    EXPECT_EQ(w.GetCreditValue("Coins"), 0);
}

// The changes come at 0, 3 and 6 seconds. At 9.5 seconds nothing is written, and by 10.5 seconds
// there is one write holding 3 + 3 = 6 Coins. A timer restarted by each change would still be
// waiting then, up to 16 seconds, and steady play could put the save off again and again.
TEST_F(Wallet, ABurstOfChangesIsSavedOnceTenSecondsAfterItsFirst) {
    CreditManager& w = Make();
    w.AddCredits("Coins", 1, "a");
    h.Step(30, 0.1);
    w.AddCredits("Coins", 1, "b");
    h.Step(30, 0.1);
    w.AddCredits("Coins", 1, "c");
    EXPECT_TRUE(w.HasDirtyData());
    h.Step(35, 0.1);
    EXPECT_EQ(store.WritesOf(KEY), 0);
    h.Step(10, 0.1);
    EXPECT_EQ(store.WritesOf(KEY), 1);
    EXPECT_EQ(Saved("Coins"), 6);
    EXPECT_FALSE(w.HasDirtyData());
    h.Step(200, 0.1);
    EXPECT_EQ(store.WritesOf(KEY), 1) << "nothing waits, nothing is written";

    // Pausing saves at once and stops the timer.
    w.AddCredits("Coins", 1, "d");
    // The changed balance is written without any engine step, and 20 more seconds bring no second
    // write for it.
    w.NotifyAppPause();
    EXPECT_EQ(store.WritesOf(KEY), 2);
    EXPECT_FALSE(w.HasDirtyData());
    h.Step(200, 0.1);
    EXPECT_EQ(store.WritesOf(KEY), 2);
}

// No engine step is needed between a change and its write. Spending is saved at once as well as
// receiving, including a balance that returns to 0.
TEST_F(Wallet, AnOutboxCreditIsSavedAtOnce) {
    CreditManager& w = Make();
    w.AddCredits("Packs", 1, "Rewarded Ad");
    EXPECT_EQ(store.WritesOf(KEY), 1);
    EXPECT_EQ(Saved("Packs"), 1);
    w.SubtractCredits("Packs", 1, std::nullopt);
    EXPECT_EQ(store.WritesOf(KEY), 2);
    EXPECT_EQ(Saved("Packs"), 0);
    EXPECT_FALSE(w.HasDirtyData());
}

TEST_F(Wallet, AFailedSaveIsReportedAndTriedAgain) {
    CreditManager& w = Make();
    store.refuseWrites = true;
    w.AddCredits("Coins", 1, "a");
    // The wallet must stay dirty after a refused write, because that flag is what shows the change
    // still has to reach the store.
    w.ForcePersist();
    EXPECT_TRUE(log.Contains("[CreditManager] Saving credits failed"));
    // The searched text is a prefix of the failure line, so a count of 1 leaves no room for
    // another line that starts the same way.
    EXPECT_EQ(log.Count("[CreditManager] Saving credits"), 1) << "no success line for a failed save";
    EXPECT_TRUE(w.HasDirtyData());
    store.refuseWrites = false;
    // Eleven seconds pass with no new change, so the retry comes from the wallet itself.
    h.Step(110, 0.1);
    EXPECT_EQ(Saved("Coins"), 4);
    EXPECT_FALSE(w.HasDirtyData());
}

TEST_F(Wallet, DeveloperOperationsPutDefaultsBack) {
    remote->values[CreditManager::REMOTE_CONFIG_CREDITS_KEY] = R"({"Gems": 4})";
    CreditManager& w = Make();
    w.SetCredits("Coins", 9, "dev");
    w.SetCredits("Gems", 9, "dev");
    // Puts back one credit only. Its default is the remote 4, which goes before the configured 1,
    // and Coins keep their 9.
    w.LoadDefaultCreditValue("Gems");
    EXPECT_EQ(w.GetCreditValue("Gems"), 4);
    EXPECT_EQ(w.GetCreditValue("Coins"), 9);
    EXPECT_TRUE(w.HasDirtyData());
    EXPECT_THROW(w.LoadDefaultCreditValue("Nope"), kl::KeyNotFoundException);

    // Here all credits go back: Coins to the configured 3, as the remote defaults do not name
    // them, and Gems to 4.
    w.LoadDefaultConfigs();
    EXPECT_EQ(w.GetCreditValue("Coins"), 3);
    EXPECT_EQ(w.GetCreditValue("Gems"), 4);

    // Changes the save behind the wallet's back. Loading must take the 11 from there and drop the
    // balance in memory.
    store.texts[KEY] = R"({"Coins": 11})";
    w.LoadAndWriteDatabaseValues();
    EXPECT_EQ(w.GetCreditValue("Coins"), 11);
}

TEST_F(Wallet, ShutdownSavesAndEmptiesAndTheSameWalletStartsAgain) {
    CreditManager& w = Make();
    w.AddCredits("Coins", 1, "a");
    // Saves the waiting change first and empties the wallet after. In the other order the balance
    // of 4 would be lost.
    w.Shutdown();
    EXPECT_EQ(Saved("Coins"), 4);
    EXPECT_FALSE(w.Initialized());
    EXPECT_TRUE(w.CreditKeys().empty());
    EXPECT_THROW(w.GetCreditValue("Coins"), kl::KeyNotFoundException);
    // Saving from an emptied wallet would risk replacing good balances with nothing, so the call
    // must leave the store alone.
    w.ForcePersist();
    EXPECT_EQ(store.WritesOf(KEY), 1) << "a shut-down wallet writes nothing";
    // The same object can be started again and finds its 4 Coins in the save, not the configured
    // 3.
    w.Initialize();
    EXPECT_EQ(w.GetCreditValue("Coins"), 4);
}

TEST_F(Wallet, AListenerThatThrowsDoesNotUndoTheChange) {
    CreditManager& w = Make();
    // This listener comes after the fixture's own one. It throws once for each credit, so two log
    // lines are expected, while both changes are still applied, reported and, for Packs, saved.
    w.CreditChangedEvent().Subscribe([](const std::string&) { throw std::runtime_error("listener broke"); });
    EXPECT_NO_THROW(w.AddCredits(CreditMap{{"Packs", 2}, {"Coins", 1}}, "a"));
    EXPECT_EQ(w.GetCreditValue("Packs"), 2);
    EXPECT_EQ(w.GetCreditValue("Coins"), 4);
    EXPECT_EQ(Saved("Packs"), 2);
    EXPECT_EQ(log.Count("listener broke"), 2);
    EXPECT_EQ(changed, (std::vector<std::string>{"Packs", "Coins"}));
    EXPECT_EQ(Transactions().size(), 2u);
}

TEST_F(Wallet, ADeliveryAndTheShopsRecordsAreOneWrite) {
    CreditManager& w = Make();
    // The third argument carries records of the shop that must be stored with the credits. Written
    // apart, a failure between the two could leave a delivery without its purchase count, or a
    // count without its delivery.
    ASSERT_TRUE(w.AddCreditsAndSave({{"Packs", 3}}, "pack", {{"_KLProductCount", R"({"pack":1})"}}));
    ASSERT_EQ(store.writes.size(), 1u);
    // One entry of writes lists the keys of one write, so both keys standing in it show that they
    // went out together.
    EXPECT_EQ(store.writes[0], (std::vector<std::string>{KEY, "_KLProductCount"}));
    EXPECT_EQ(Saved("Packs"), 3);
    EXPECT_EQ(changed, (std::vector<std::string>{"Packs"}));

    store.refuseWrites = true;
    changed.clear();
    hub->events.clear();
    // When the write is refused the credits are taken back: Packs stay at 3, and no event or
    // report goes out for a delivery that did not last.
    EXPECT_FALSE(w.AddCreditsAndSave({{"Packs", 1}}, "pack", {}));
    EXPECT_EQ(w.GetCreditValue("Packs"), 3);
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(hub->events.empty());
    // Writes are still refused here, yet the call throws instead of answering false, so amounts
    // are checked before saving is tried.
    EXPECT_THROW(w.AddCreditsAndSave({{"Packs", 0}}, "pack", {}), kl::ArgumentOutOfRangeException);
}

}  // namespace
