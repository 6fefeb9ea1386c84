// The sticker card and its information popup: the set-up, the focus sequence with its touch lock
// and moves on scaled time, the popup's fill, and a card that goes while it holds the lock or its
// popup.

#include <gtest/gtest.h>

#include <cmath>

#include "game/GameUi.h"
#include "game/ScreensTestSupport.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/StickerCards.h"
#include "game/stickers/StickerDataAsset.h"
#include "game/stickers/StickerInfoGraphics.h"
#include "platform/engine/bundles/BundleArchive.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Screen.h"
#include "platform/sdk/automation/AutomationTag.h"

namespace {

using game::ExpansiveStickerBehaviour;
using State = ExpansiveStickerBehaviour::FocusState;

// The tests share one loaded sticker and one canvas. They make their own cards, and destroy them
// when done, so that a popup search or the lock counts of a later round are not disturbed by an
// earlier card.
class StickerCard : public screenstest::ScreensWorld {
protected:
    void SetUp() override {
        ScreensWorld::SetUp();
        // Sticker 12 of the game's page 3, held as the album holds its page.
        auto load = kl::BundleResources::LoadAssetAsync<game::StickerDataAsset>("page-3", "12");
        // The load is asynchronous and needs frames to finish. The assertions stop the set-up
        // here, because Asset() is read right after and the cards are initialised with its result.
        ASSERT_TRUE(Pump([&] { return load->IsAssetLoaded(); }));
        sticker = load->Asset();
        ASSERT_TRUE(sticker);
        canvas = game::ui::CreateScreenCanvas("Cards", 0);
    }
    // The card is placed before Init and two frames run before it is returned, so callers read its
    // position and labels after it has been updated. The card belongs to the scene, and the
    // returned pointer must not be used once its object is destroyed.
    ExpansiveStickerBehaviour* NewCard(bool labels, bool isNew, engine::Vector2 at = {-300, -500}) {
        engine::GameObject* go = game::StickerCards::CreateCard("base-templates-bundle", canvas->transform());
        engine::ui::RectOf(go)->SetAnchoredPosition(at);
        auto* card = go->GetComponent<ExpansiveStickerBehaviour>();
        card->Init(sticker, labels, isNew);
        Frames(2);
        return card;
    }
    // Drops z, because the spotlight and the resting place are compared as 2D points.
    engine::Vector2 Where(ExpansiveStickerBehaviour* card) {
        const engine::Vector3 p = card->transform()->position();
        return {p.x, p.y};
    }
    // Null when no popup is in the scene, which is how the tests check that one has gone.
    game::StickerInfoGraphics* Popup() { return Find<game::StickerInfoGraphics>(); }
    bool LabelsShown(ExpansiveStickerBehaviour* card) {
        return card->transform()->Find("Body/Labels")->gameObject()->activeSelf();
    }

    std::shared_ptr<game::StickerDataAsset> sticker;
    engine::Canvas* canvas = nullptr;
};

TEST_F(StickerCard, SetUpShowsTheNumberAndNewTagOnlyWithLabels) {
    struct Case {
        bool labels;
        bool isNew;
        bool tag;
    };
    // The four combinations of the two flags. The new tag needs both: a new sticker on a card
    // without labels shows no tag, and neither does a labelled card whose sticker is not new.
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "labels " << c.labels << " new " << c.isNew);
        ExpansiveStickerBehaviour* card = NewCard(c.labels, c.isNew);
        EXPECT_EQ(card->newTag->activeSelf(), c.tag);
        EXPECT_EQ(card->idLabel->enabled(), c.labels);
        // The number is filled in even on a card without labels; there the label is merely
        // disabled.
        EXPECT_EQ(card->idLabel->text(), "#12");
        EXPECT_EQ(card->GetComponent<sdk::automation::AutomationTag>()->uniqueTag, "GluedSticker_12");
        EXPECT_EQ(card->sticker, sticker);
        // The rarity icon shows once its sprite has come, never as an empty box before.
        ASSERT_TRUE(Pump([&] { return card->rarityIcon->sprite() != nullptr; }, 120));
        EXPECT_EQ(card->rarityIcon->color().a, 1.f);
        engine::Destroy(card->gameObject());
    }
}

TEST_F(StickerCard, ATapFocusesTheCardOpensItsPopupAndBringsItBack) {
    for (bool labels : {true, false}) {
        SCOPED_TRACE(labels ? "pack card" : "glued card");
        ExpansiveStickerBehaviour* card = NewCard(labels, false);
        // The labels are brought in just for the pack card, with ten frames to appear. That
        // difference is what the check at the end of the round compares against.
        if (labels) {
            card->ShowLabels();
            Frames(10);
        }
        // Taken before the tap, as the place the card has to come back to.
        const engine::Vector2 start = Where(card);
        pointer.Tap(engine::testing::ScreenPointOf(card));
        EXPECT_EQ(card->focusState(), State::Focusing);
        EXPECT_TRUE(touch->locked) << "locked from the tap";
        // The halves are whole-number divisions made before the cast, so an odd screen size loses
        // its half pixel: a width of 801 gives 400, not 400.5.
        const engine::Vector2 spot{static_cast<float>(engine::Screen::width() / 2),
                                   static_cast<float>(engine::Screen::height() / 2)};
        EXPECT_EQ(card->spotlightPosition, spot);

        // Other taps while it travels do nothing.
        card->OnClicked();
        // The card hides its own sticker object once the popup shows, and the touch lock is given
        // back so that the close button can be tapped.
        ASSERT_TRUE(Pump([&] { return card->focusState() == State::ShowingInfo; }, 120));
        EXPECT_LE(engine::Vector2::Distance(Where(card), spot), 0.1f) << "it stops within 0.1 of the spotlight";
        EXPECT_FALSE(touch->locked) << "free while the popup shows";
        EXPECT_FALSE(card->stickerObject->activeSelf());

        game::StickerInfoGraphics* popup = Popup();
        ASSERT_NE(popup, nullptr);
        // The rarity name is waited for, since it can arrive later than the popup itself. The
        // remaining fields are read after that wait.
        ASSERT_TRUE(Pump([&] { return popup->rarityName->text() == "Legendary"; }, 120));
        EXPECT_EQ(popup->stickerId->text(), "#12");
        EXPECT_EQ(popup->stickerName->text(), sticker->Name);
        EXPECT_EQ(popup->pageName->text(), sticker->PageName);
        EXPECT_TRUE(popup->stickerImage->sprite());
        // The alpha is checked besides the sprite, because an icon that has its picture but stays
        // transparent would still be invisible.
        for (const engine::Image* icon : {popup->pageIcon.get(), popup->rarityIcon.get()}) {
            ASSERT_NE(icon, nullptr);
            EXPECT_TRUE(icon->sprite());
            EXPECT_EQ(icon->color().a, 1.f) << icon->gameObject()->name();
        }

        // Closing goes through a real tap, so it also proves that touch is free. The popup pointer
        // is not used after this, as the popup is destroyed on the way back.
        pointer.Tap(engine::testing::ScreenPointOf(popup->transform()->Find("Panel/CloseButton")));
        ASSERT_TRUE(Pump([&] { return card->focusState() == State::Returning; }, 120));
        EXPECT_TRUE(touch->locked) << "locked again while it travels back";
        EXPECT_TRUE(card->stickerObject->activeSelf());
        ASSERT_TRUE(Pump([&] { return card->focusState() == State::Resting; }, 120));
        // Reaching Resting is not quite the end: twenty more frames let whatever follows the
        // landing run before the lock, the popup and the labels are checked.
        Frames(20);
        EXPECT_FALSE(touch->locked);
        // The flag alone would not show an extra lock or release, so the two counters are compared
        // as well.
        EXPECT_EQ(touch->locks, touch->releases);
        EXPECT_LE(engine::Vector2::Distance(Where(card), start), 0.1f);
        EXPECT_EQ(Popup(), nullptr);
        EXPECT_EQ(LabelsShown(card), labels) << "labels come back only on a card that showed them";
        engine::Destroy(card->gameObject());
        Frames(1);
    }
}

TEST_F(StickerCard, TheSpotlightIsTheScreenCentreAtTheTap) {
    ExpansiveStickerBehaviour* card = NewCard(true, false);
    // Odd sizes make the rounding visible: 801 / 2 is 400 and 1401 / 2 is 700. A centre remembered
    // from the set-up would give the old size's values instead.
    engine::Screen::SetResolution(801, 1401);  // a window resized after the card was set up
    Frames(1);
    card->OnClicked();
    EXPECT_EQ(card->spotlightPosition, (engine::Vector2{400, 700}));
    engine::Destroy(card->gameObject());
}

TEST_F(StickerCard, EveryMoveTakesTheFocusDurationOnScaledTime) {
    // 600 units from the spotlight: 2000 units per second, there after about 0.3 s.
    const float cx = static_cast<float>(engine::Screen::width() / 2);
    ExpansiveStickerBehaviour* card = NewCard(true, false);
    // The card sits at the spotlight's height, so the distance is the 600 units in x alone.
    card->transform()->SetPosition({cx - 600, static_cast<float>(engine::Screen::height() / 2), 0});
    h.Step(1, 0.01);
    card->OnClicked();
    // The end event is raised by hand, so that the count below covers the travel and not the
    // length of the label animation.
    card->OnLabelsHideAnimationEnded();  // the focus animation's end event
    int frames = 0;
    // At 0.01 s a frame the card covers 20 units, so 600 units take 30 frames. The bounds of 29
    // and 32 leave room for the stop just short of the target and for the frames around the start.
    // The limit of 100 ends the loop if the card never arrives.
    while (card->focusState() == State::Focusing && frames < 100) {
        h.Step(1, 0.01);
        ++frames;
    }
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 32);
    engine::Destroy(card->gameObject());
}

TEST_F(StickerCard, ACardThatGoesLetsGoOfTouchAndItsPopup) {
    enum class Moment { Focusing, ShowingInfo, Returning };
    struct Case {
        Moment moment;
        bool destroy;  // else disabled
    };
    // Three moments times two ways to go make six rounds. The card holds the lock while it travels
    // in either direction and has its popup open in between, so the rounds cover giving back the
    // one as well as the other.
    for (Moment moment : {Moment::Focusing, Moment::ShowingInfo, Moment::Returning}) {
        for (bool destroy : {true, false}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(moment) << (destroy ? " destroyed" : " disabled"));
            ExpansiveStickerBehaviour* card = NewCard(true, false);
            const engine::Vector2 start = Where(card);
            card->OnClicked();
            if (moment != Moment::Focusing) {
                ASSERT_TRUE(Pump([&] { return card->focusState() == State::ShowingInfo; }, 120));
            }
            if (moment == Moment::Returning) {
                // The close does not change the card's state at once. The card starts back when
                // the popup's exit has run, hence the wait.
                Popup()->Close();
                ASSERT_TRUE(Pump([&] { return card->focusState() == State::Returning; }, 120));
            }
            // Both are taken before the card goes, since a destroyed card can no longer be asked
            // for its popup. The Ref turns false when its object is destroyed, so it can be tested
            // afterwards where a raw pointer could not.
            const bool hadPopup = card->infoPopup() != nullptr;
            engine::Ref<engine::GameObject> popup(card->infoPopup());
            if (destroy) {
                engine::Destroy(card->gameObject());
            } else {
                card->gameObject()->SetActive(false);
            }
            // A few frames let the destruction of the card and of its popup take effect before the
            // scene is searched.
            Frames(3);
            EXPECT_FALSE(touch->locked);
            EXPECT_EQ(touch->locks, touch->releases);
            EXPECT_EQ(Popup(), nullptr);
            if (hadPopup) {
                EXPECT_FALSE(popup) << "the popup went with it";
            }
            // A disabled card still exists, so it has to be put back by hand to its resting state
            // and place. Left in the middle of a move, it would refuse the next tap when it is
            // enabled again.
            if (!destroy) {
                EXPECT_EQ(card->focusState(), State::Resting);
                EXPECT_LE(engine::Vector2::Distance(Where(card), start), 0.1f) << "back where it rests";
                card->gameObject()->SetActive(true);
                card->OnClicked();
                EXPECT_EQ(card->focusState(), State::Focusing) << "and it can be tapped again";
                // The tap just before took the lock again. The card is destroyed and two frames
                // run, so the next round starts with touch free and the counters level.
                engine::Destroy(card->gameObject());
                Frames(2);
            }
        }
    }
}

TEST_F(StickerCard, APopupClosesOnceAndNeedsNoCallback) {
    auto popupTemplate = game::StickerCards::InfoTemplate("base-templates-bundle");
    // Never initialised: closing logs and goes.
    engine::GameObject* bare = engine::Instantiate(*popupTemplate);
    // Called as the exit animation would, on a popup that never had Init and so has no callback to
    // run. It must log and still remove itself.
    bare->GetComponent<game::StickerInfoGraphics>()->OnExitAnimationEnded();
    Frames(1);
    EXPECT_TRUE(log.Contains("never initialised"));
    EXPECT_EQ(Popup(), nullptr);

    int exits = 0;
    engine::GameObject* go = engine::Instantiate(*popupTemplate);
    auto* popup = go->GetComponent<game::StickerInfoGraphics>();
    // The callback holds a reference to the local counter, so the popup has to be gone before the
    // test returns. The wait below sees to that.
    popup->Init(sticker, [&] { ++exits; });
    popup->Close();
    // The second close comes while the first is still under way. The callback must not run twice,
    // or the owner would be told of two exits for one popup.
    popup->Close();
    ASSERT_TRUE(Pump([&] { return Popup() == nullptr; }, 60));
    popup = nullptr;
    EXPECT_EQ(exits, 1);
}

TEST(StickerNames, NamesFromBundlesAreKeysNeverPaths) {
    // Covers empty and dot-only names, a leading dot, both kinds of slash, a space, a percent
    // escape, a non-ASCII letter and a drive-like colon. The same names are tried as bundle,
    // picture and page.
    const char* refused[] = {"",     "..",   ".",      ".hidden",  "../page-1",   "a/b",
                             "a\\b", "/abs", "page 1", "page%2f1", "p\xc3\xa9ge", "C:page"};
    for (const char* name : refused) {
        nlohmann::json record = {{"Id", 1},     {"Name", "A"},     {"RarityLevel", "Common"}, {"ImageFileName", "sticker_1"},
                                 {"PageId", 1}, {"PageName", "P"}, {"AssetBundleName", name}};
        EXPECT_FALSE(game::StickerDataAsset::FromJson(record)) << "bundle " << name;
        // The bundle name is made valid again before the picture name is spoiled, so the second
        // refusal can only come from the picture.
        record["AssetBundleName"] = "page-1";
        record["ImageFileName"] = name;
        EXPECT_FALSE(game::StickerDataAsset::FromJson(record)) << "picture " << name;
        EXPECT_FALSE(game::PagesListDataAsset::FromJson({{"PageBundles", {{{"bundleName", name}, {"stickerIds", {1}}}}}}))
            << "page " << name;
    }
    // Length is limited as well: 129 letters are refused although the letter itself is allowed.
    EXPECT_FALSE(engine::BundleArchive::IsValidBundleName(std::string(129, 'a')));
    for (const char* name : {"page-1", "page_2.v2", "sticker_12", "A1"})
        EXPECT_TRUE(engine::BundleArchive::IsValidBundleName(name));
}

}  // namespace
