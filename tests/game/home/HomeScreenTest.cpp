// The home screen as the game builds it: the packs on the table, the free pack's status and
// countdown, a pack opened through its pop-out and the area's animation, the received cards,
// local counting and "package_opened", and what survives the scene.

#include <gtest/gtest.h>

#include "game/ScreensTestSupport.h"
#include "game/home/ClickablePackGraphics.h"
#include "game/home/HomeGraphics.h"
#include "game/home/PackAreaGraphics.h"
#include "game/home/StickerPackController.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "game/stickers/StickerDataAsset.h"
#include "hub/KLApp.h"
#include "platform/engine/animation/Animator.h"
#include "store/ICredits.h"

namespace {

using game::ClickablePackGraphics;
using game::InventoryItem;
using game::PackAreaGraphics;

// Drives the real home scene through taps and frames while the server's part is played by hand:
// requests pile up there until the test answers or fails them. Open has to run before the helpers
// that use home or area, and both pointers are stale once the scene is unloaded.
class HomeScreen : public screenstest::ScreensWorld {
protected:
    // The home scene with this many premium packs counted, its first status answered.
    void Open(std::int32_t premium, std::int32_t freePacks = 0, std::int32_t timeLeft = 0) {
        // The packs are counted before the scene loads, so they are on the table from the start.
        // Packs added while the scene is open are treated differently: they wait for their credit.
        if (premium > 0) packs->AddPacks("Premium", premium);
        LoadScene("base-scenes-bundle", "HomeScene");
        home = Find<game::HomeGraphics>();
        ASSERT_NE(home, nullptr);
        area = home->packageArea->GetComponent<PackAreaGraphics>();
        ASSERT_EQ(hand->freePacks.size(), 1u) << "the view asks for the free-pack status when it wakes";
        hand->AnswerFreePacks(freePacks, timeLeft);
        Frames(2);
        Spread();
    }
    // Packs apart, so that a tap reaches the one aimed at.
    void Spread() {
        // The first pack goes to -280, the second to 0, the third to 280. Rotation is reset as
        // well, so the packs lie straight and side by side.
        float x = -280;
        for (ClickablePackGraphics* pack : home->Packs()) {
            pack->transform()->SetLocalPosition({x, 0, 0});
            pack->transform()->SetLocalRotation(0);
            x += 280;
        }
        Frames(1);
    }
    // Keeps the table's order, which the tests rely on when they say which pack waits or was
    // tapped.
    std::vector<ClickablePackGraphics*> Premium() {
        std::vector<ClickablePackGraphics*> out;
        for (auto* pack : home->Packs()) {
            if (!pack->IsFree()) out.push_back(pack);
        }
        return out;
    }
    int FreeOnTable() {
        int n = 0;
        for (auto* pack : home->Packs()) n += pack->IsFree() ? 1 : 0;
        return n;
    }
    std::string AreaState() { return area->GetComponent<engine::Animator>()->GetCurrentAnimatorStateInfo().name; }
    void Tap(const engine::Component* c) { pointer.Tap(engine::testing::ScreenPointOf(c)); }
    // Through the opening animation to the close control, and closed.
    void ShowAndClose() {
        ASSERT_TRUE(Pump([&] { return area->phase() == PackAreaGraphics::Phase::Opened; }, 300));
        Tap(area->transform()->Find("CloseButton"));
        ASSERT_TRUE(Pump([&] { return area->IsIdle(); }, 300));
        Frames(2);
    }
    std::vector<std::int32_t> CardIds() {
        std::vector<std::int32_t> ids;
        // A card without a sticker yields -1 instead of being left out, so an empty card makes the
        // comparison fail.
        for (auto* card : area->ShownCards()) ids.push_back(card->sticker ? card->sticker->Id : -1);
        return ids;
    }

    game::HomeGraphics* home = nullptr;
    PackAreaGraphics* area = nullptr;
};

TEST_F(HomeScreen, TheTableHoldsExactlyTheServersFreePacksWithOneCountdown) {
    Open(0, 1, 0);
    EXPECT_EQ(FreeOnTable(), 1);
    EXPECT_EQ(home->stickerPackController()->stopWatch(), nullptr) << "no time left: no re-check";
    EXPECT_FALSE(home->panelButtonsHome->activeSelf()) << "menus hidden while a pack lies on the table";
    // Kept to show later that a new status does not rewrite the label at once.
    const std::string before = home->nextPackagesSeconds->text();

    struct Step {
        std::int32_t quantity;
        std::int32_t timeLeft;
        int freeOnTable;
    };
    // Statuses that arrive while free packs rest: the table follows the server's number.
    const Step steps[] = {{1, 0, 1}, {2, 0, 2}, {2, 0, 2}, {0, 3600, 0}};
    for (const Step& s : steps) {
        // The claim is only a means to get a new status request: it is made to fail, and the
        // controller then asks the server again.
        home->stickerPackController()->ClaimFreePack();  // a claim asks for the status again
        ASSERT_FALSE(hand->opens.empty());
        hand->FailOpen();
        Frames(3);
        ASSERT_EQ(hand->freePacks.size(), 1u) << s.quantity;
        hand->AnswerFreePacks(s.quantity, s.timeLeft);
        Frames(1);
        EXPECT_EQ(FreeOnTable(), s.freeOnTable) << s.quantity;
    }
    EXPECT_EQ(home->nextPackagesSeconds->text(), before) << "the label changes one second after the status";
    EXPECT_TRUE(home->IsCountingDown());
    Frames(31);  // a little over one second
    // The first tick comes after one second: 3600 becomes 3599, written as 00:59:59.
    EXPECT_EQ(home->nextPackagesSeconds->text(), "00:59:59");
    EXPECT_TRUE(home->panelButtonsHome->activeSelf()) << "no pack left: the menus are back";

    // One countdown: a second status replaces the first, the label follows only the second.
    home->OnFreePackStatusUpdated({0, 2});
    Frames(31);
    EXPECT_EQ(home->nextPackagesSeconds->text(), "00:00:01");
    Frames(31);
    EXPECT_EQ(home->nextPackagesSeconds->text(), "00:00:00");
    // Three more seconds at zero. A countdown that went below zero, or the earlier one still
    // running, would change the label here.
    Frames(90);
    EXPECT_EQ(home->nextPackagesSeconds->text(), "00:00:00");
    EXPECT_FALSE(home->IsCountingDown());

    // The re-check of the 3600 s status comes on time, once.
    EXPECT_TRUE(hand->freePacks.empty());
    // One step as long as the whole wait brings the re-check due, and the next frame lets the
    // request go out. Exactly one request must then be pending.
    h.Step(1, 3600);
    h.Step();
    EXPECT_EQ(hand->freePacks.size(), 1u);
}

TEST_F(HomeScreen, AFailedStatusIsAskedAgainAfterADelay) {
    // Loaded by hand because Open would answer the first status successfully, and here it has to
    // fail.
    LoadScene("base-scenes-bundle", "HomeScene");
    ASSERT_EQ(hand->freePacks.size(), 1u);
    hand->FailFreePacks();
    // At 30 frames a second this is four seconds without a new request. Two more seconds must
    // bring it, so the delay lies between four and six seconds.
    Frames(4 * 30);
    EXPECT_TRUE(hand->freePacks.empty()) << "not at once";
    Frames(2 * 30);
    ASSERT_EQ(hand->freePacks.size(), 1u);
    hand->AnswerFreePacks(1, 0);
    Frames(2);
    home = Find<game::HomeGraphics>();
    EXPECT_EQ(home->Packs().size(), 1u);
}

TEST_F(HomeScreen, APremiumPackOpensIntoItsCardsAndIsCountedOnce) {
    // Owned before the pack is opened, so that 7 can be told apart from the newly received 12.
    Own({{"7", 1}});
    Open(1);
    ASSERT_EQ(Premium().size(), 1u);
    ClickablePackGraphics* pack = Premium()[0];
    Tap(pack);
    // Checked before another frame runs: the tap itself sends the request, without waiting for the
    // animation.
    ASSERT_EQ(hand->openedIds, std::vector<std::string>{"Premium"});
    ASSERT_TRUE(Pump([&] { return AreaState() == "Focused"; }, 120));
    hand->AnswerOpen({{"12", 2}, {"7", 1}});
    ASSERT_TRUE(Pump([&] { return area->phase() == PackAreaGraphics::Phase::Opened; }, 300));

    // Copies are dealt in rounds: the first round gives one 12 and one 7, the second gives the 12
    // that is left. Hence 12, 7, 12 and not 12, 12, 7.
    EXPECT_EQ(CardIds(), (std::vector<std::int32_t>{12, 7, 12}));
    const auto cards = area->ShownCards();
    // The tag depends on what was owned before the pack, not on the cards already shown from it,
    // so both copies of 12 carry it.
    EXPECT_TRUE(cards[0]->newTag->activeSelf()) << "12 first received in this pack";
    EXPECT_FALSE(cards[1]->newTag->activeSelf()) << "7 owned before";
    EXPECT_TRUE(cards[2]->newTag->activeSelf()) << "also the second copy of 12";
    EXPECT_EQ(cards[0]->idLabel->text(), "#12");
    EXPECT_EQ(Row(12)->AvailableQuantity, 2);
    // One owned before plus one from the pack.
    EXPECT_EQ(Row(7)->AvailableQuantity, 2);
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 0);
    EXPECT_TRUE(log.Contains("package_opened"));
    EXPECT_TRUE(log.Contains("[12,7,12]"));
    EXPECT_TRUE(log.Contains("Rewarded Ad"));
    EXPECT_FALSE(home->panelButtonsHome->activeSelf());

    ShowAndClose();
    EXPECT_TRUE(home->Packs().empty());
    EXPECT_TRUE(home->panelButtonsHome->activeSelf()) << "the last pack gone: menus at once";
    EXPECT_TRUE(area->loadedBundles().empty()) << "page bundles released when the area closes";
    // Looks at the bundle cache itself, not just at the area's own list, to show that the
    // reference was really given back.
    EXPECT_EQ(kl::BundleResources::Provider().Cache().CountsOf("page-3").own, 0);
}

TEST_F(HomeScreen, ASecondPackTapWhileOneOpensIsIgnored) {
    Open(2);
    auto premium = Premium();
    ASSERT_EQ(premium.size(), 2u);
    EXPECT_TRUE(home->tableHint->gameObject()->activeSelf());
    Tap(premium[0]);
    Frames(3);
    EXPECT_FALSE(home->tableHint->gameObject()->activeSelf()) << "no hint while a pack opens";
    Tap(premium[1]);
    Frames(3);
    // One request in total, and the second pack never left its place, so the tap had no effect at
    // all.
    EXPECT_EQ(hand->openedIds.size(), 1u);
    EXPECT_TRUE(premium[1]->IsResting());
    EXPECT_FALSE(premium[0]->IsResting());

    hand->AnswerOpen({{"1", 1}, {"2", 1}, {"3", 1}});
    ShowAndClose();
    ASSERT_EQ(home->Packs().size(), 1u);
    // The same object as before: closing the area removes the opened pack and does not rebuild the
    // others.
    EXPECT_EQ(home->Packs()[0], premium[1]);
    EXPECT_FALSE(home->panelButtonsHome->activeSelf()) << "a pack is left on the table";
    EXPECT_TRUE(home->tableHint->gameObject()->activeSelf()) << "the hint is back for the pack left";

    // The area is idle again: the other pack opens.
    Tap(premium[1]);
    EXPECT_EQ(hand->openedIds.size(), 2u);
}

TEST_F(HomeScreen, AResultBeforeThePopOutEndsWaitsForTheFocus) {
    struct Case {
        const char* name;
        bool opened;
    };
    // Both outcomes go through the same early answer. The opened pack disappears and is
    // subtracted, the refused one returns and stays counted.
    for (const Case c : {Case{"opened", true}, Case{"refused", false}}) {
        SCOPED_TRACE(c.name);
        Open(1);
        ClickablePackGraphics* pack = Premium()[0];
        Tap(pack);
        // The case only means something if the answer arrives while the pop-out is still running.
        ASSERT_FALSE(area->IsFocused());
        if (c.opened) {
            hand->AnswerOpen({{"1", 1}});
        } else {
            hand->FailOpen();
        }
        Frames(1);
        EXPECT_FALSE(area->IsFocused()) << "the pop-out is still running";
        if (c.opened) {
            ShowAndClose();
            EXPECT_TRUE(home->Packs().empty());
            EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 0);
        } else {
            ASSERT_TRUE(Pump([&] { return area->IsIdle(); }, 300));
            // The area is idle before the pack has finished moving back, so it is given another
            // second to come to rest.
            Frames(30);
            ASSERT_EQ(home->Packs().size(), 1u);
            EXPECT_TRUE(pack->IsResting()) << "the refused pack is back on the table";
            EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 1) << "counts unchanged";
            // And it can be tapped again.
            Tap(pack);
            EXPECT_EQ(hand->openedIds.size(), 2u);
            // The second request is answered too, so that nothing is pending when the scene is
            // unloaded.
            hand->FailOpen();
            ASSERT_TRUE(Pump([&] { return area->IsIdle(); }, 300));
        }
        UnloadScene("base-scenes-bundle", "HomeScene");
        // The next round opens with one pack again. A pack left in the model after the refused
        // case would be added to it.
        packs->SubtractPacks("Premium", packs->GetQuantityByPackId("Premium"));
        // Open insists on exactly one pending status request, so leftovers from this round have to
        // go.
        hand->freePacks.clear();
        hand->openedIds.clear();
    }
}

TEST_F(HomeScreen, AnyAnswerTheServerGaveIsShownAndCountedNeverReturned) {
    struct Case {
        const char* name;
        std::vector<InventoryItem> items;
        std::vector<std::int32_t> cards;
        std::vector<std::pair<std::int32_t, std::int32_t>> rows;  // id, copies after
    };
    // Cards and counts are separate results. Seven copies of 2 show only five cards but are all
    // counted; 999 has no card to show but is still counted; "x7" gives neither, and the valid
    // entry beside it goes through.
    const Case cases[] = {
        {"fewer entries than the event names", {{"4", 1}}, {4}, {{4, 1}}},
        {"nothing at all", {}, {}, {}},
        {"more copies than cards", {{"2", 7}}, {2, 2, 2, 2, 2}, {{2, 7}}},
        {"an id no page holds", {{"999", 1}, {"3", 1}}, {3}, {{999, 1}, {3, 1}}},
        {"an id that is not a number", {{"x7", 1}, {"5", 1}}, {5}, {{5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(1);
        Tap(Premium()[0]);
        // Answered directly after the tap, so these answers also have to wait for the pop-out to
        // end.
        hand->AnswerOpen(c.items);
        ShowAndClose();
        // Read after the area was closed: the list of shown cards outlasts the closing.
        EXPECT_EQ(CardIds(), c.cards);
        EXPECT_TRUE(home->Packs().empty()) << "the server opened it: it never comes back";
        EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 0);
        for (auto [id, copies] : c.rows) {
            ASSERT_TRUE(Row(id)) << id;
            EXPECT_EQ(Row(id)->AvailableQuantity, copies) << id;
        }
        UnloadScene("base-scenes-bundle", "HomeScene");
        // Rebuilds the sticker table from empty lists, so no case starts with copies from the one
        // before. The packs need no such reset, as each case ends with none.
        ASSERT_TRUE(stickers->SyncDatabase({"", {}}, {"", {}}));
        hand->freePacks.clear();
    }
}

TEST_F(HomeScreen, AnOpeningEndingAfterTheSceneWentIsCountedAndTouchesNoView) {
    Open(1);
    Tap(Premium()[0]);
    ASSERT_TRUE(Pump([&] { return area->IsFocused(); }, 120));
    // Takes shared ownership before the scene goes. The home pointer cannot be used after the
    // unload, but the controller can still be asked about its state.
    auto controller = home->stickerPackController();
    home->stickerPackController()->ClaimFreePack();
    UnloadScene("base-scenes-bundle", "HomeScene");
    EXPECT_TRUE(controller->IsDisposed());

    // Answers go to the oldest request first, and the pack was tapped before the free claim was
    // made.
    hand->AnswerOpen({{"6", 1}});  // the premium pack
    hand->AnswerOpen({{"8", 1}});  // the free claim
    Frames(3);
    EXPECT_EQ(Row(6)->AvailableQuantity, 1);
    EXPECT_EQ(Row(8)->AvailableQuantity, 1);
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 0);
    EXPECT_TRUE(hand->freePacks.empty()) << "a disposed controller asks the server for nothing more";
    // Without a stopwatch no later re-check is scheduled, which the frames below confirm.
    EXPECT_EQ(controller->stopWatch(), nullptr);
    Frames(120);
    EXPECT_TRUE(hand->freePacks.empty());
}

TEST_F(HomeScreen, LeavingWhileTheCardsLoadLetsTheirBundlesGo) {
    Open(1);
    Tap(Premium()[0]);
    ASSERT_TRUE(Pump([&] { return area->IsFocused(); }, 120));
    hand->AnswerOpen({{"9", 1}, {"1", 1}, {"10", 1}});
    Frames(1);
    // Pins the moment: the answer has been taken but the cards are not ready, so the unload
    // interrupts their loading.
    ASSERT_EQ(area->phase(), PackAreaGraphics::Phase::Opening) << "the cards' data assets are loading";
    UnloadScene("base-scenes-bundle", "HomeScene");
    // Loads already under way may end after the scene is gone. These frames let them finish and
    // give their bundles back.
    Frames(10);
    for (const char* page : {"page-1", "page-3"}) {
        EXPECT_EQ(kl::BundleResources::Provider().Cache().CountsOf(page).own, 0) << page;
    }
    // The copies are counted although no card was ever seen: counting does not depend on the view.
    EXPECT_EQ(Row(9)->AvailableQuantity, 1);
    EXPECT_FALSE(log.HasErrors());
}

// A wallet holding only the outbox of premium packs the server has not credited yet.
struct OutboxWallet : kl::ICredits {
    double unsynced = 0;
    CreditChanged changed;
    CreditChanged& CreditChangedEvent() override { return changed; }
    void ForcePersist() override {}
    std::vector<std::string> CreditKeys() const override { return {"UnsyncedPremiumPacks"}; }
    double GetCreditValue(const std::string& name) const override {
        // Asking for a credit other than the outbox throws, so a lookup under a wrong name does
        // not pass for a balance of zero.
        if (name != "UnsyncedPremiumPacks") throw std::out_of_range(name);
        return unsynced;
    }
    void AddCredits(const std::string&, double, const kl::CreditSource&) override {}
    void AddCredits(const kl::CreditMap&, const kl::CreditSource&) override {}
    void SubtractCredits(const std::string&, double, const kl::CreditSource&) override {}
    void SubtractCredits(const kl::CreditMap&, const kl::CreditSource&) override {}
    void SetCredits(const std::string&, double, const kl::CreditSource&) override {}
    bool ExchangeCredits(const kl::CreditMap&, const kl::CreditMap&, const kl::CreditSource&) override { return false; }
    bool PlayerHasCredits(const kl::CreditMap&) const override { return false; }
};

TEST_F(HomeScreen, PremiumPacksAtStartAreTheModelsCountWithTheOutboxWaiting) {
    struct Case {
        double outbox;
        std::int32_t count;  // the model's, the outbox folded in already
        int waiting;
    };
    // The number waiting is the outbox cut to whole packs and limited to those on the table: 2 of
    // 3 gives 2, 5 with only 2 packs gives 2, and 0.7 gives 0.
    for (const Case c : {Case{2, 3, 2}, Case{5, 2, 2}, Case{0.7, 1, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "outbox " << c.outbox << " count " << c.count);
        auto wallet = std::make_shared<OutboxWallet>();
        wallet->unsynced = c.outbox;
        // Set before Open, because the scene marks the waiting packs while it starts.
        kl::KLApp::Services().credits = wallet;
        Open(c.count);
        auto premium = Premium();
        ASSERT_EQ(static_cast<std::int32_t>(premium.size()), c.count) << "never counted twice";
        int waiting = 0;
        for (std::size_t i = 0; i < premium.size(); ++i) {
            waiting += premium[i]->IsSynchronized() ? 0 : 1;
            EXPECT_EQ(premium[i]->IsSynchronized(), static_cast<int>(i) >= c.waiting) << "the first ones wait";
        }
        EXPECT_EQ(waiting, c.waiting);
        // One credited pack clears one mark. With two waiting, the pack at index 1 is cleared and
        // the one at index 0 still waits.
        hand->synced.Raise(1);
        if (c.waiting > 0) {
            EXPECT_TRUE(premium[c.waiting - 1]->IsSynchronized()) << "cleared from the last back";
        }
        if (c.waiting > 1) {
            EXPECT_FALSE(premium[0]->IsSynchronized());
        }
        UnloadScene("base-scenes-bundle", "HomeScene");
        packs->SubtractPacks("Premium", packs->GetQuantityByPackId("Premium"));
        // Drops the requests still pending, so the next Open again finds just its own.
        hand->CancelAll();
        // The services are global: a wallet left here would go on marking packs in later tests.
        kl::KLApp::Services().credits = nullptr;
    }
}

TEST_F(HomeScreen, PacksEarnedOnTheScreenWaitForTheCreditAndATapOnlyAsksForIt) {
    Open(2);
    ASSERT_EQ(Premium().size(), 2u);
    packs->AddPacks("Premium", 1);  // a rewarded advert
    Frames(1);
    // The new pack was placed by the scene, so the three are set apart again before they are
    // tapped.
    Spread();
    auto premium = Premium();
    ASSERT_EQ(premium.size(), 3u);
    // The first pack that showed no indicator is marked, not necessarily the new one.
    EXPECT_FALSE(premium[0]->IsSynchronized());
    EXPECT_TRUE(premium[1]->IsSynchronized());
    EXPECT_TRUE(premium[2]->IsSynchronized());

    // A waiting pack is not opened. The tap asks for the credit once and the pack stays where it
    // is.
    Tap(premium[0]);
    EXPECT_EQ(hand->syncs, 1);
    EXPECT_TRUE(hand->openedIds.empty());
    EXPECT_TRUE(premium[0]->IsResting());

    hand->synced.Raise(1);
    EXPECT_TRUE(premium[0]->IsSynchronized());
    // The same tap on the same pack now opens it: the mark alone decided between asking for the
    // credit and opening.
    Tap(premium[0]);
    EXPECT_EQ(hand->openedIds.size(), 1u);
}

}  // namespace
