// The album as the game builds it: pages drawn around the current one, glued stickers in their
// slots and spare ones to drag, a sticker dragged onto its slot and glued at once, the server's
// confirmation or any of its failures undoing the glue exactly once, and what the album lets go
// of when it is left.

#include <gtest/gtest.h>

#include "game/GameUi.h"
#include "game/ScreensTestSupport.h"
#include "game/album/AlbumController.h"
#include "game/album/AlbumGraphics.h"
#include "game/album/AlbumPageController.h"
#include "game/album/AlbumPageGraphics.h"
#include "game/album/AlbumSignals.h"
#include "game/album/DraggableStickerBehaviour.h"
#include "game/album/SlotBehaviour.h"
#include "game/hud/AudioFxController.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/StickerDataAsset.h"
#include "game/stickers/StickerInfoGraphics.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "platform/engine/ui/ScrollSnap.h"

namespace {

using game::AlbumPageGraphics;
using game::DraggableStickerBehaviour;
using game::GlueOperationReverted;
using game::SlotBehaviour;

// Drives the album through its scene, as a player would. Page indexes start at 0 while bundles and
// PageHidden ids start at 1, so index 0 is "page-1" and PageId 1. The finders search the scene on
// each call because views, slots and draggables come and go with their pages; a pointer taken
// before a page change may dangle after it.
class Album : public screenstest::ScreensWorld {
protected:
    void Open() {
        // The page list comes with the home scene's bundle, which the album finds loaded.
        pagesList = kl::BundleResources::LoadAssetAsync<game::PagesListDataAsset>("base-scenes-bundle", "PagesList");
        ASSERT_TRUE(Pump([&] { return pagesList->IsAssetLoaded(); }));
        LoadScene("album", "AlbumScene");
        album = Find<game::AlbumGraphics>();
        ASSERT_NE(album, nullptr);
        controller = album->albumController.get();
        ASSERT_EQ(controller->TotalPageCount, 4);
        scroller = album->GetComponentInChildren<engine::ScrollSnap>(true);
        // Page 0 is current and pages 0 to 2 are drawn; at page 3 it is 1 to 3. Both fit a window
        // of two pages on each side, cut at the ends of the album.
        ASSERT_TRUE(Pump([&] { return Drawn() == std::vector<int>{0, 1, 2}; }, 300)) << "the first report draws 0 to 2";
        Frames(10);  // the glued cards' template
        // Added only now, so hidden starts with the first page taken down after the opening.
        dispatcher->AddListener<game::PageHidden>([this](const game::PageHidden& s) { hidden.push_back(s.PageId); });
    }
    std::vector<int> Drawn() {
        std::vector<int> drawn;
        for (std::size_t i = 0; i < controller->pages().size(); ++i) {
            if (controller->pages()[i]->IsDrawn) drawn.push_back(static_cast<int>(i));
        }
        return drawn;
    }
    void GoTo(int page) {
        scroller->GoToPage(page);
        // Both parts are needed: before the scroll is noticed nothing is loading yet, so Loading()
        // == 0 alone would hold at once.
        ASSERT_TRUE(Pump([&] { return controller->CurrentPageIndex == page && Loading() == 0; }, 300));
        Frames(15);
    }
    int Loading() {
        int n = 0;
        for (const auto& page : controller->pages()) n += page->IsLoading ? 1 : 0;
        return n;
    }
    AlbumPageGraphics* View(std::size_t index) {
        for (auto* view : engine::FindObjectsOfType<AlbumPageGraphics>(true)) {
            if (view->PageController == controller->pages()[index]) return view;
        }
        return nullptr;
    }
    SlotBehaviour* Slot(std::int32_t id) {
        for (auto* slot : engine::FindObjectsOfType<SlotBehaviour>(true)) {
            // A destroyed object can still be found until the engine removes it, so those pending
            // are passed over; otherwise a slot of a page just taken down could be returned.
            if (slot->Sticker && slot->Sticker->Id == id && !slot->gameObject()->IsPendingDestroy()) return slot;
        }
        return nullptr;
    }
    std::vector<DraggableStickerBehaviour*> Draggables(std::int32_t id) {
        std::vector<DraggableStickerBehaviour*> out;
        for (auto* d : engine::FindObjectsOfType<DraggableStickerBehaviour>(true)) {
            if (d->Sticker && d->Sticker->Id == id && !d->gameObject()->IsPendingDestroy()) out.push_back(d);
        }
        return out;
    }
    DraggableStickerBehaviour* Draggable(std::int32_t id) {
        auto all = Draggables(id);
        // A wrong count is recorded but the test goes on with the first one; with none it gets
        // null, which Drop refuses.
        EXPECT_EQ(all.size(), 1u) << "draggables of sticker " << id;
        return all.empty() ? nullptr : all[0];
    }
    engine::Vector2 At(const engine::Component* c) { return engine::testing::ScreenPointOf(c); }
    // A drop that glues destroys the draggable, so d must not be used after one.
    void Drop(DraggableStickerBehaviour* d, engine::Vector2 to) {
        ASSERT_NE(d, nullptr);
        pointer.Drag(At(d), to, 6);
        Frames(1);
    }
    bool ShowsCard(std::int32_t id) {
        // False also when the sticker's page isn't drawn, since there is no slot then.
        SlotBehaviour* slot = Slot(id);
        return slot != nullptr && slot->instantiatedExpansiveSticker &&
               !slot->instantiatedExpansiveSticker->gameObject()->IsPendingDestroy();
    }
    bool Playing(std::size_t index) {
        AlbumPageGraphics* view = View(index);
        return view && view->audioController && view->audioController->bgmList[0]->isPlaying();
    }
    // This hides ScreensWorld::Own by C++ name lookup, so the row version is reached through
    // OwnRows, which names the base class.
    int Own(const std::string& bundle) { return kl::BundleResources::Provider().Cache().CountsOf(bundle).own; }
    void OwnRows(std::vector<game::InventoryItem> available, std::vector<game::InventoryItem> glued = {}) {
        ScreensWorld::Own(std::move(available), std::move(glued));
    }

    std::shared_ptr<kl::AssetLoadRequest<game::PagesListDataAsset>> pagesList;
    // These point into the loaded scene and dangle once it is unloaded; Open sets them again.
    game::AlbumGraphics* album = nullptr;
    game::AlbumController* controller = nullptr;
    engine::ScrollSnap* scroller = nullptr;
    std::vector<int> hidden;
};

// The cases pin down one rule. The first letter of each word goes up, even behind leading digits,
// so "page-2b" gives "Page-2B" while "page2b" gives "Page2b". A hyphen or an underscore starts a
// new word, an apostrophe doesn't. The other letters go down, "aLBUM" to "Album", unless the whole
// word is in capitals, which is kept.
TEST(AlbumPageNames, TemplateNamesAreTheBundleNamesInTitleCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"page_one", "Page_One"}, {"page2b", "Page2b"}, {"page-2b", "Page-2B"}, {"01page", "01Page"},
        {"aLBUM", "Album"},       {"ALBUM", "ALBUM"},   {"page-1", "Page-1"},   {"", ""},
        {"it's", "It's"}};
    for (auto [name, expected] : cases) EXPECT_EQ(game::AlbumPageController::ToTitleCase(name), expected) << name;
}

TEST_F(Album, PagesAreDrawnAroundTheCurrentOneWhichPlaysItsMusic) {
    Open();
    EXPECT_TRUE(Playing(0));
    EXPECT_FALSE(Playing(1)) << "the album starts with the current page's music only";
    EXPECT_EQ(Own("page-4"), 0);

    GoTo(3);
    EXPECT_EQ(Drawn(), (std::vector<int>{1, 2, 3}));
    // Moving from page 0 to 3 drops index 0 alone: 1 and 2 are in both windows and are kept, so
    // the one signal carries id 1.
    EXPECT_EQ(hidden, std::vector<int>{1});
    EXPECT_EQ(Own("page-1"), 0) << "a page taken down lets its bundle go";
    EXPECT_EQ(Own("page-4"), 1);
    EXPECT_TRUE(Playing(3));
    EXPECT_FALSE(Playing(1));
    EXPECT_FALSE(Playing(2));

    // A report of the current page changes nothing.
    controller->OnPageScrolling(3);
    Frames(3);
    EXPECT_EQ(Drawn(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(hidden, std::vector<int>{1});
}

TEST_F(Album, PagesWhoseLoadEndsOutsideTheWindowAreTakenDownAtOnce) {
    // Open isn't used here because it waits until pages 0 to 2 are drawn, and this test has to
    // leave while they load.
    pagesList = kl::BundleResources::LoadAssetAsync<game::PagesListDataAsset>("base-scenes-bundle", "PagesList");
    ASSERT_TRUE(Pump([&] { return pagesList->IsAssetLoaded(); }));
    // Listening starts before the scene exists, so no signal of the opening is missed.
    dispatcher->AddListener<game::PageHidden>([this](const game::PageHidden& s) { hidden.push_back(s.PageId); });
    LoadScene("album", "AlbumScene");
    album = Find<game::AlbumGraphics>();
    controller = album->albumController.get();
    // The first report started pages 0 to 2; the player is on the last page before they end.
    ASSERT_GT(Loading(), 0);
    controller->GoToPage(3);
    ASSERT_TRUE(Pump([&] { return Loading() == 0; }));
    Frames(5);
    // Page 0 finished its load after the window had moved to 1 to 3, so it is gone again, with its
    // signal sent once and its bundle released.
    EXPECT_EQ(Drawn(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(hidden, std::vector<int>{1});
    EXPECT_EQ(Own("page-1"), 0);
    EXPECT_TRUE(Playing(3));
}

TEST_F(Album, APageShowsGluedStickersInTheirSlotsAndOneDraggablePerSpareSticker) {
    // Four cases: sticker 1 has spares only, 3 has a row with no copy, 2 is glued without spares,
    // 7 is glued with one spare.
    OwnRows({{"1", 3}, {"3", 0}, {"7", 1}}, {{"2", 1}, {"7", 1}});
    ASSERT_TRUE(Row(3)) << "a server item of 0 copies is a row";
    Open();
    EXPECT_TRUE(ShowsCard(2));
    EXPECT_TRUE(ShowsCard(7));
    EXPECT_FALSE(ShowsCard(1));
    auto* card = Slot(2)->instantiatedExpansiveSticker.get();
    EXPECT_FALSE(card->idLabel->isActiveAndEnabled()) << "a glued card keeps its labels hidden";
    EXPECT_FALSE(card->newTag->activeSelf());
    EXPECT_EQ(Draggables(1).size(), 1u) << "one draggable whatever the spare copies";
    EXPECT_TRUE(Draggables(2).empty());
    EXPECT_TRUE(Draggables(7).empty()) << "a glued sticker's spare copy gets none";
    EXPECT_TRUE(Draggables(3).empty()) << "no copy: nothing to drag";
    EXPECT_FALSE(Slot(3)->GlueSticker()) << "nor to glue";
    // The refused glue must not take the count below 0.
    EXPECT_EQ(Row(3)->AvailableQuantity, 0);
    EXPECT_FALSE(Row(3)->Glued);
}

TEST_F(Album, AStickerDroppedOnItsSlotIsGluedAtOnceWithOneRequest) {
    OwnRows({{"1", 2}});
    Open();
    // The drop changes the row and the view before the server answers: of 2 copies 1 goes into the
    // slot and 1 is left.
    Drop(Draggable(1), At(Slot(1)));
    EXPECT_TRUE(ShowsCard(1));
    EXPECT_TRUE(Draggables(1).empty());
    EXPECT_TRUE(Row(1)->Glued);
    EXPECT_EQ(Row(1)->AvailableQuantity, 1);
    EXPECT_EQ(hand->gluedIds, std::vector<std::int32_t>{1});

    // Another copy dropped while the first glue waits for the server is refused locally.
    controller->pages()[0]->CreateDraggableSticker(controller->pages()[0]->stickerDataAssets().at(1));
    Frames(1);
    Drop(Draggable(1), At(Slot(1)));
    // The row is already glued, so the drop is refused before a request is made, and the count of
    // 1 stays.
    EXPECT_EQ(Draggables(1).size(), 1u) << "back in the holder";
    EXPECT_EQ(hand->gluedIds.size(), 1u);
    EXPECT_EQ(Row(1)->AvailableQuantity, 1);

    hand->glues.front().SetResult();
    Frames(2);
    EXPECT_TRUE(log.Contains("sticker_glued"));
    EXPECT_TRUE(log.Contains("glued_sticker_id"));
    EXPECT_TRUE(ShowsCard(1));
    EXPECT_TRUE(Row(1)->Glued);
}

TEST_F(Album, ARefusedDropGivesTheStickerBackAsItLay) {
    OwnRows({{"1", 1}});
    Open();
    struct Case {
        const char* name;
        std::function<engine::Vector2()> target;
    };
    // The targets are functions because slot positions are read at the time of the drop.
    const Case cases[] = {
        {"the slot of another sticker", [&] { return At(Slot(2)); }},
        {"empty page paper",
         [&] {
             return At(Slot(1)) + engine::Vector2{0, 260};
         }},
        {"no target at all",
         [&] {
             return engine::Vector2{5, 5};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DraggableStickerBehaviour* d = Draggable(1);
        ASSERT_NE(d, nullptr);
        engine::Transform* t = d->transform();
        engine::Transform* holder = t->parent();
        // Values other than the defaults, so that a return that merely reset the scale to 1 or the
        // angle to 0 would be noticed.
        t->SetLocalScale({0.6f, 0.6f, 1});
        t->SetLocalRotation(15);
        const engine::Vector3 place = t->localPosition();
        Frames(1);
        Drop(d, c.target());
        EXPECT_EQ(t->parent(), holder);
        EXPECT_EQ(t->localPosition(), place);
        EXPECT_EQ(t->localScale(), (engine::Vector3{0.6f, 0.6f, 1}));
        EXPECT_FLOAT_EQ(t->localRotation(), 15);
        EXPECT_FALSE(d->IsDragging());
        EXPECT_FALSE(Row(1)->Glued);
    }
    EXPECT_TRUE(hand->gluedIds.empty());
}

TEST_F(Album, TheDropZoneIsTheFirstHitThatIsOneAcrossRaycasters) {
    OwnRows({{"1", 1}});
    Open();
    DraggableStickerBehaviour* d = Draggable(1);
    // A canvas above the album whose only element over the slot takes no drop.
    engine::Canvas* cover = game::ui::CreateScreenCanvas("Cover", 50);
    engine::Image* sheet = game::ui::Panel(cover->transform(), "Sheet", {400, 400}, {0, 0}, {1, 1, 1, 0.1f});
    sheet->SetRaycastTarget(true);
    engine::ui::RectOf(sheet->gameObject())->SetAnchoredPosition({0, 0});
    sheet->transform()->SetPosition(Slot(1)->transform()->position());
    Frames(2);
    ASSERT_NE(cover->GetComponent<engine::GraphicRaycaster>(), nullptr);
    std::vector<engine::RaycastResult> hits;
    engine::PointerEventData probe(engine::EventSystem::current());
    probe.position = At(Slot(1));
    // Proves that the cover really is hit; without it the test could pass with a sheet that lies
    // elsewhere.
    cover->GetComponent<engine::GraphicRaycaster>()->Raycast(probe, hits);
    ASSERT_FALSE(hits.empty()) << "the cover is hit first";
    // With the cover's raycaster first in the list, GetDropZone meets the sheet before the slot
    // and has to go on past it, into the next raycaster.
    d->raycasters.insert(d->raycasters.begin(),
                         engine::Ref<engine::BaseRaycaster>(cover->GetComponent<engine::GraphicRaycaster>()));
    EXPECT_EQ(d->GetDropZone(At(Slot(1))), static_cast<game::IDropZone*>(Slot(1)));
    EXPECT_EQ(d->GetDropZone(At(sheet) + engine::Vector2{0, 900}), nullptr);
}

TEST_F(Album, ASecondPointerOnADraggedStickerIsIgnored) {
    OwnRows({{"1", 1}});
    Open();
    DraggableStickerBehaviour* d = Draggable(1);
    const engine::Vector2 from = At(d);
    const engine::Vector2 slot = At(Slot(1));
    pointer.Press(from, 0);
    h.Step();
    ASSERT_TRUE(d->IsDragging());
    // The press goes where the sticker is now, as the first pointer may have moved it.
    pointer.Press(At(d), 1);
    h.Step();
    // If the second pointer were obeyed, its release at {5, 5} would end the drag on no target.
    pointer.MoveTo({5, 5}, 1);
    h.Step();
    pointer.Release({5, 5}, 1);
    h.Step();
    EXPECT_TRUE(d->IsDragging()) << "the first pointer still carries it";
    pointer.MoveTo(slot, 0);
    h.Step();
    pointer.Release(slot, 0);
    Frames(2);
    EXPECT_TRUE(ShowsCard(1));
    EXPECT_EQ(hand->gluedIds, std::vector<std::int32_t>{1});
}

TEST_F(Album, ADraggedStickerGoesWithItsPage) {
    OwnRows({{"1", 1}});
    Open();
    DraggableStickerBehaviour* d = Draggable(1);
    // The engine's reference turns false when the object is destroyed, where the raw pointer would
    // dangle.
    engine::Ref<DraggableStickerBehaviour> ref(d);
    // The press is kept while the page changes, so the sticker is being dragged when index 0
    // leaves the window.
    pointer.DragAndHold(At(d), {270, 600}, 3);
    GoTo(3);
    EXPECT_FALSE(ref) << "page 1 taken down";
    pointer.Release({270, 600});
    Frames(2);
    EXPECT_TRUE(hand->gluedIds.empty());
}

TEST_F(Album, ARevertWhileTheCardTemplateLoadsLeavesNoCard) {
    OwnRows({{"1", 1}});
    Open();
    SlotBehaviour* slot = Slot(1);
    engine::Destroy(Draggable(1)->gameObject());  // as the drop does
    // As on a first visit: the card's template is not there yet.
    slot->expansiveStickerTemplate.reset();
    kl::BundleResources::UnloadBundle(SlotBehaviour::TEMPLATES_BUNDLE);
    // GlueSticker marks the row and InstantiateGluedSticker starts the template's load; the revert
    // comes before a frame has passed, so the load ends for a slot that is no longer glued.
    ASSERT_TRUE(slot->GlueSticker());
    slot->InstantiateGluedSticker();
    SlotBehaviour::RevertStickerGlueOperation(1);
    Frames(10);
    EXPECT_FALSE(ShowsCard(1));
    EXPECT_FALSE(slot->IsGlued());
    EXPECT_EQ(Draggables(1).size(), 1u);
    EXPECT_FALSE(Row(1)->Glued);
    EXPECT_EQ(Row(1)->AvailableQuantity, 1);
}

TEST_F(Album, ARevertDuringTheCardsFocusLetsTouchGo) {
    enum class Moment { Focusing, ShowingInfo, Returning };
    for (Moment moment : {Moment::Focusing, Moment::ShowingInfo, Moment::Returning}) {
        SCOPED_TRACE(static_cast<int>(moment));
        OwnRows({}, {{"2", 1}});
        // Each moment starts from a freshly opened album, since the revert before it took the card
        // away.
        Open();
        auto* card = Slot(2)->instantiatedExpansiveSticker.get();
        ASSERT_NE(card, nullptr);
        pointer.Tap(At(card));
        ASSERT_TRUE(touch->locked);
        using State = game::ExpansiveStickerBehaviour::FocusState;
        if (moment != Moment::Focusing) {
            ASSERT_TRUE(Pump([&] { return card->focusState() == State::ShowingInfo; }, 120));
            EXPECT_FALSE(touch->locked) << "free while the popup shows";
        }
        if (moment == Moment::Returning) {
            card->infoPopup()->GetComponent<game::StickerInfoGraphics>()->Close();
            ASSERT_TRUE(Pump([&] { return card->focusState() == State::Returning; }, 120));
            ASSERT_TRUE(touch->locked);
        }
        SlotBehaviour::RevertStickerGlueOperation(2);
        Frames(3);
        EXPECT_FALSE(ShowsCard(2));
        EXPECT_FALSE(touch->locked);
        // Equal counts show that each lock was released once; the flag alone would hide a release
        // too many.
        EXPECT_EQ(touch->locks, touch->releases);
        EXPECT_EQ(Find<game::StickerInfoGraphics>(), nullptr) << "its popup went with it";
        UnloadScene("album", "AlbumScene");
        // The next Open loads the page list from this bundle again.
        kl::BundleResources::UnloadBundle("base-scenes-bundle");
    }
}

TEST_F(Album, ARevertWhileItsPageLoadsAgainGivesOneDraggable) {
    OwnRows({{"1", 1}});
    Open();
    Drop(Draggable(1), At(Slot(1)));
    ASSERT_EQ(hand->glues.size(), 1u);
    GoTo(3);
    // Not GoTo, which would wait until the page had finished loading.
    scroller->GoToPage(0);
    auto& page = *controller->pages()[0];
    // Between its data assets and its rows: it listens already, its draggables are not made.
    ASSERT_TRUE(Pump([&] { return page.IsLoading && !page.stickerDataAssets().empty(); }, 60, 1.0 / 240));
    // The revert sets the row back and reaches the listening page while that page has yet to make
    // draggables from its rows. Either path could give sticker 1 a draggable, so together they
    // could give two.
    hand->glues.front().SetException(std::make_exception_ptr(std::runtime_error("refused")));
    ASSERT_TRUE(Pump([&] { return page.IsDrawn; }));
    Frames(5);
    EXPECT_EQ(Draggables(1).size(), 1u);
    EXPECT_FALSE(ShowsCard(1));
    EXPECT_FALSE(Row(1)->Glued);
}

TEST_F(Album, EveryFailureOfTheConfirmationRevertsTheGlueExactlyOnce) {
    // A post may take 1 second, so the delay of 3000 ms below counts as no answer.
    UseStudioServer({.getSeconds = 30, .postSeconds = 1});
    OwnRows({{"1", 1}});
    Open();
    const std::string glue = "/lumbra/v1/inventories/owned/items/";
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each case needs the one before it to have given the sticker back, as the same row's
    // draggable is dropped again. In "not owned on the server" nothing is arranged: the row exists
    // locally only, and the new player has no such sticker on the server.
    const Case cases[] = {
        {"refused", [&] { server->AddFault({.pathPrefix = glue, .status = 500}); }},
        {"not owned on the server", [] {}},
        {"connection closed", [&] { server->AddFault({.pathPrefix = glue, .close = true}); }},
        {"no answer in time", [&] { server->AddFault({.pathPrefix = glue, .delayMs = 3000}); }},
        {"no identity", [&] { auth->answer = contenttest::FakeAuth::TokenAnswer::Failure; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The log keeps growing through the loop, so each case compares with the count before it.
        const int warnings = log.Count("it is undone");
        Drop(Draggable(1), At(Slot(1)));
        ASSERT_TRUE(ShowsCard(1));
        ASSERT_TRUE(Row(1)->Glued);
        ASSERT_TRUE(Pump([&] { return !ShowsCard(1) && Draggables(1).size() == 1; }, 300));
        Frames(3);
        EXPECT_EQ(log.Count("it is undone"), warnings + 1);
        EXPECT_FALSE(Row(1)->Glued);
        EXPECT_EQ(Row(1)->AvailableQuantity, 1) << "its copy back, once";
        EXPECT_EQ(Draggables(1).size(), 1u);
        EXPECT_FALSE(log.Contains("[sticker_glued:"));
        // Faults and the failing identity would otherwise carry over into the next case.
        server->ClearFaults();
        auth->answer = contenttest::FakeAuth::TokenAnswer::Token;
    }
}

TEST_F(Album, AFailedPageLoadIsTriedAgainAtTheNextPageChange) {
    auto remote = std::make_shared<contenttest::ManualRemoteProvider>();
    // Only page-2 is fetched remotely, and its download ends when the test says so.
    remote->remote = {"page-2"};
    kl::BundleResources::SetRemoteProvider(remote);
    pagesList = kl::BundleResources::LoadAssetAsync<game::PagesListDataAsset>("base-scenes-bundle", "PagesList");
    ASSERT_TRUE(Pump([&] { return pagesList->IsAssetLoaded(); }));
    LoadScene("album", "AlbumScene");
    album = Find<game::AlbumGraphics>();
    controller = album->albumController.get();
    scroller = album->GetComponentInChildren<engine::ScrollSnap>(true);
    ASSERT_TRUE(Pump([&] { return remote->downloads["page-2"].size() == 1; }));
    EXPECT_TRUE(controller->pages()[1]->IsLoading);
    EXPECT_TRUE(View(1)->loadingIndicator->activeSelf());

    remote->downloads["page-2"][0]->End(nullptr);
    ASSERT_TRUE(Pump([&] { return !controller->pages()[1]->IsLoading; }));
    EXPECT_FALSE(controller->pages()[1]->IsDrawn);
    EXPECT_FALSE(View(1)->loadingIndicator->activeSelf());
    ASSERT_TRUE(Pump([&] { return Drawn() == std::vector<int>{0, 2}; }));
    // Two drawn pages give 2 listeners and their slots, 4 to a page, 8 more; page 2, which failed,
    // has none.
    EXPECT_EQ(dispatcher->ListenerCount<GlueOperationReverted>(), 2 + 8) << "pages 1 and 3 and their slots only";
    Frames(60);
    EXPECT_EQ(remote->downloads["page-2"].size(), 1u) << "no retry before the page changes";

    scroller->GoToPage(1);
    Frames(2);
    ASSERT_EQ(remote->downloads["page-2"].size(), 2u) << "the next change tries again";
    remote->downloads["page-2"][1]->End(
        engine::AssetBundle::LoadFromFile(engine::Application::streamingAssetsPath() + "/Bundles/page-2"));
    ASSERT_TRUE(Pump([&] { return controller->pages()[1]->IsDrawn; }));
    EXPECT_TRUE(Playing(1));
    EXPECT_NE(Slot(5), nullptr);
}

TEST_F(Album, LeavingTheAlbumLetsGoOfListenersAndBundlesAndALateAnswerTouchesNoView) {
    OwnRows({{"1", 1}});
    Open();
    Drop(Draggable(1), At(Slot(1)));
    ASSERT_EQ(hand->glues.size(), 1u);
    // The glue still waits for its answer when its views go.
    UnloadScene("album", "AlbumScene");
    EXPECT_EQ(dispatcher->ListenerCount<GlueOperationReverted>(), 0);
    EXPECT_EQ(dispatcher->ListenerCount<game::PageHidden>(), 1) << "only the test's own";
    for (const char* page : {"page-1", "page-2", "page-3"}) EXPECT_EQ(Own(page), 0) << page;
    EXPECT_EQ(Own(SlotBehaviour::TEMPLATES_BUNDLE), 0);

    // The failure now finds no listeners, so the row must be restored without them: not glued,
    // with its 1 copy back.
    hand->glues.front().SetException(std::make_exception_ptr(std::runtime_error("refused")));
    Frames(3);
    EXPECT_FALSE(Row(1)->Glued) << "the row is still set right";
    EXPECT_EQ(Row(1)->AvailableQuantity, 1);
    EXPECT_FALSE(log.HasErrors());
}

}  // namespace
