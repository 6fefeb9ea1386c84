/*
 * Plays mouse and finger gestures into a headless engine and checks which UI elements react and in
 * what order. The UI tests build canvases and boxes and attach recorders or listeners that append
 * lines to a Journal. They let the engine take a step so the setup is in place, then send input
 * through a PointerDriver and compare the journal. Raw driver calls such as Press and MoveTo are
 * followed by a Step, because the engine sees input only when it runs a frame. The last test
 * leaves the UI out and reads the polled touch records directly.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/input/TouchInput.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/ScrollRect.h"

using engine::GameObject;
using engine::Vector2;
using uitest::Box;
using uitest::Journal;
using Lines = std::vector<std::string>;

namespace {

// The one-shot form Driver(h).Tap(...) suits a complete gesture. Tests that spread a press, moves
// and a release over several steps keep one driver for the whole gesture.
engine::testing::PointerDriver Driver(engine::testing::HeadlessEngine& h) { return engine::testing::PointerDriver(h); }

}  // namespace

TEST(EventSystem, TheTopmostElementGetsThePointer) {
    struct Case {
        const char* what;
        // Runs after both boxes have their buttons and before the engine steps, so each case
        // changes a finished scene. Without changes the front canvas, at order 10, wins over the
        // back one at order 0.
        std::function<void(GameObject* back, GameObject* front, engine::Canvas* backCanvas, engine::Canvas* frontCanvas)> setup;
        const char* expected;  // who gets the click, or "" for nobody
    };
    const Case cases[] = {
        {"higher sorting order on top", [](GameObject*, GameObject*, engine::Canvas*, engine::Canvas*) {}, "front"},
        {"sorting orders swapped", [](GameObject*, GameObject*, engine::Canvas* bc, engine::Canvas*) { bc->SetSortingOrder(20); },
         "back"},
        {"equal orders: the canvas enabled later is on top",
         [](GameObject*, GameObject*, engine::Canvas* bc, engine::Canvas* fc) {
             // With both orders at 0, the sorting order no longer decides. Switching the back
             // canvas off and on makes it the one enabled last, which is what puts it on top here.
             fc->SetSortingOrder(0);
             bc->SetSortingOrder(0);
             bc->SetEnabled(false);
             bc->SetEnabled(true);
         },
         "back"},
        {"front inactive", [](GameObject*, GameObject* f, engine::Canvas*, engine::Canvas*) { f->SetActive(false); }, "back"},
        {"front graphic disabled",
         [](GameObject*, GameObject* f, engine::Canvas*, engine::Canvas*) {
             f->GetComponent<engine::Image>()->SetEnabled(false);
         },
         "back"},
        {"front not a raycast target",
         [](GameObject*, GameObject* f, engine::Canvas*, engine::Canvas*) {
             f->GetComponent<engine::Image>()->SetRaycastTarget(false);
         },
         "back"},
        {"front group lets rays through",
         [](GameObject*, GameObject* f, engine::Canvas*, engine::Canvas*) {
             f->AddComponent<engine::CanvasGroup>()->SetBlocksRaycasts(false);
         },
         "back"},
        {"front canvas group on its canvas lets rays through",
         [](GameObject*, GameObject*, engine::Canvas*, engine::Canvas* fc) {
             // The group sits on the canvas object, a parent of the front box, so this case checks
             // that the setting reaches graphics further down. The case before it puts the group
             // on the box itself.
             fc->gameObject()->AddComponent<engine::CanvasGroup>()->SetBlocksRaycasts(false);
         },
         "back"},
        {"front group not interactable still blocks",
         [](GameObject*, GameObject* f, engine::Canvas*, engine::Canvas*) {
             // Not interactable differs from not blocking: the front box still absorbs the tap, so
             // the expected result is no click at all rather than a click on the back button.
             f->AddComponent<engine::CanvasGroup>()->SetInteractable(false);
         },
         ""},
        {"front button not interactable still blocks",
         [](GameObject*, GameObject* f, engine::Canvas*, engine::Canvas*) {
             f->GetComponent<engine::Button>()->SetInteractable(false);
         },
         ""},
        {"front canvas disabled", [](GameObject*, GameObject*, engine::Canvas*, engine::Canvas* fc) { fc->SetEnabled(false); },
         "back"},
        {"front raycaster disabled",
         [](GameObject*, GameObject*, engine::Canvas*, engine::Canvas* fc) {
             fc->GetComponent<engine::GraphicRaycaster>()->SetEnabled(false);
         },
         "back"},
        {"front clipped away by a mask",
         [](GameObject*, GameObject* f, engine::Canvas*, engine::Canvas* fc) {
             // The mask spans 75 to 125 on both axes. Passing true to SetParent keeps the front
             // box at its place on screen around (500, 500), so it ends up wholly outside the mask
             // that now clips it.
             GameObject* mask = Box("Mask", fc->transform(), {100, 100}, {50, 50}, false);
             mask->AddComponent<engine::RectMask2D>();
             f->transform()->SetParent(mask->transform(), true);
         },
         "back"},
    };
    for (const auto& c : cases) {
        // The journal is declared before the engine so that it is destroyed after it. The
        // listeners hold a reference to it, and anything they write while the engine shuts down
        // still has a live target. A new pair per case keeps one case's scene out of the next.
        Journal j;
        engine::testing::HeadlessEngine h;
        engine::EventSystem::Ensure();
        auto* backCanvas = engine::ui::CreateCanvas("BackCanvas", 0);
        auto* frontCanvas = engine::ui::CreateCanvas("FrontCanvas", 10);
        // Both boxes have the same centre and size, so the tap at (500, 500) falls on both and
        // only the stacking rules can choose between them.
        GameObject* back = Box("Back", backCanvas->transform(), {500, 500}, {200, 200});
        GameObject* front = Box("Front", frontCanvas->transform(), {500, 500}, {200, 200});
        back->AddComponent<engine::Button>()->onClick().AddListener([&] { j.Add("back"); });
        front->AddComponent<engine::Button>()->onClick().AddListener([&] { j.Add("front"); });
        c.setup(back, front, backCanvas, frontCanvas);
        h.Step();
        Driver(h).Tap({500, 500});
        Lines expected;
        // An empty string leaves the expected list empty. Comparing whole lists also fails a case
        // in which both buttons click.
        if (*c.expected) expected.push_back(c.expected);
        EXPECT_EQ(j.lines, expected) << c.what;
    }
}

TEST(EventSystem, SiblingsLaterInTheHierarchyAreOnTopAndHandlersAreFoundUpwards) {
    Journal j;
    engine::testing::HeadlessEngine h;
    engine::EventSystem::Ensure();
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    GameObject* card = Box("Card", canvas->transform(), {300, 300}, {200, 200});
    card->AddComponent<uitest::PointerRecorder>(&j, "card");
    // The card's picture covers it and has no handler: the card still gets the pointer.
    Box("Picture", card->transform(), {100, 100}, {150, 150});
    // Created after the card, so it is the later sibling. The card spans x 200 to 400 and this box
    // 350 to 550, so they share 350 to 400: a tap at 380 hits both, one at 300 only the card.
    GameObject* cover = Box("Cover", canvas->transform(), {450, 300}, {200, 200});
    cover->AddComponent<uitest::PointerRecorder>(&j, "cover");
    h.Step();

    // The point lies on the picture, which spans 225 to 375 on both axes and is drawn over the
    // card. The events climb to the card's recorder, and each arrives once.
    Driver(h).Tap({300, 300});
    EXPECT_EQ(j.lines, (Lines{"card.Enter", "card.Down", "card.Up", "card.Click", "card.Exit"}));
    j.Clear();
    Driver(h).Tap({380, 300});  // where both overlap
    EXPECT_EQ(j.lines, (Lines{"cover.Enter", "cover.Down", "cover.Up", "cover.Click", "cover.Exit"}));
    j.Clear();
    Driver(h).Tap({900, 900});
    EXPECT_TRUE(j.lines.empty());
}

TEST(EventSystem, ThePressedElementKeepsThePointerAndAClickNeedsTheReleaseOnIt) {
    Journal j;
    engine::testing::HeadlessEngine h;
    engine::EventSystem::Ensure();
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    // A covers x 150 to 250 and B 350 to 450. The move to 205 therefore stays on A, and the one to
    // 400 lands on B.
    Box("A", canvas->transform(), {200, 200}, {100, 100})->AddComponent<uitest::PointerRecorder>(&j, "a");
    Box("B", canvas->transform(), {400, 200}, {100, 100})->AddComponent<uitest::PointerRecorder>(&j, "b");
    h.Step();
    auto pointer = Driver(h);

    // Down on A, up on B: A hears the up, nobody clicks; B only sees the pointer pass.
    pointer.Press({200, 200});
    h.Step();
    pointer.MoveTo({205, 200});  // a small move stays below the drag threshold
    h.Step();
    pointer.MoveTo({400, 200});
    h.Step();
    pointer.Release({400, 200});
    h.Step();
    // The up goes to A although the pointer is over B by then, because the press belongs to the
    // element it began on. B's exit comes last, once the pointer has been let go.
    EXPECT_EQ(j.lines, (Lines{"a.Enter", "a.Down", "a.Exit", "b.Enter", "a.Up", "b.Exit"}));

    // Down, up and down again within one frame all count, in order.
    j.Clear();
    // Press and release arrive without a frame between them, so input handling that looked only at
    // the final state of a frame would miss this tap.
    pointer.QuickTap({200, 200});
    EXPECT_EQ(j.Count("a.Click"), 1);
}

TEST(EventSystem, DragsStartPastTheThresholdCancelTheClickAndEndWithADrop) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* es = engine::EventSystem::Ensure();
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    auto* dragged = Box("Sticker", canvas->transform(), {200, 200}, {100, 100})->AddComponent<uitest::DragRecorder>(&j, "s");
    Box("Slot", canvas->transform(), {600, 600}, {150, 150})->AddComponent<uitest::DropRecorder>(&j, "slot");
    h.Step();
    auto pointer = Driver(h);

    pointer.Press({200, 200});
    h.Step();
    // The threshold is read from the event system, so the test still stops one unit short of it if
    // the default changes.
    pointer.MoveTo({200 + es->pixelDragThreshold() - 1.0f, 200});
    h.Step();
    EXPECT_EQ(j.Count("s.BeginDrag"), 0) << "below the threshold";
    // This single move both leaves the sticker, which spans 150 to 250, and passes the threshold.
    // That is why the exit, the begin and the first drag event appear together in the list below.
    pointer.MoveTo({600, 600});
    h.Step();
    pointer.Release({600, 600});
    h.Step();
    // The order on release matters to handlers: the pressed element hears the up, then the target
    // under the pointer gets the drop, and the end of the drag comes last. An s.Click line
    // anywhere would fail the comparison.
    EXPECT_EQ(j.lines,
              (Lines{"s.Enter", "s.Down", "s.InitDrag", "s.Exit", "s.BeginDrag", "s.Drag", "s.Up", "slot.Drop", "s.EndDrag"}));
    EXPECT_EQ(dragged->lastDrag, Vector2(600, 600));

    // Released over nothing: no drop, still the end of the drag; and never a click.
    j.Clear();
    // The recorder does not move the sticker, so a second drag can start from the same point. The
    // slot spans 525 to 675 on both axes, so (900, 200) is clear of it.
    pointer.Drag({200, 200}, {900, 200}, 3);
    EXPECT_EQ(j.Count("s.Drop") + j.Count("slot.Drop"), 0);
    EXPECT_EQ(j.Count("s.EndDrag"), 1);
    EXPECT_EQ(j.Count("s.Click"), 0);
}

TEST(EventSystem, AButtonInAScrollViewClicksOnATapAndScrollsOnADrag) {
    Journal j;
    engine::testing::HeadlessEngine h;
    engine::EventSystem::Ensure();
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    GameObject* view = Box("View", canvas->transform(), {540, 960}, {600, 600});
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    view->AddComponent<engine::RectMask2D>();
    // Child positions count from the parent's corner, so (300, 300) centres the content in the 600
    // wide view. At 1800 wide it has 600 hidden on each side, and the 200 unit scroll below stays
    // clear of the ends.
    GameObject* content = Box("Content", view->transform(), {300, 300}, {1800, 600}, false);
    scroll->SetContent(engine::ui::RectOf(content));
    scroll->SetVertical(false);
    // With inertia off the content does not glide on after the release, so its position can be
    // compared with the length of the drag.
    scroll->SetInertia(false);
    // At (900, 300) in the content the button is centred at (540, 960) on screen, the middle of
    // the view, which is where the tap and the first drag start.
    auto* button = Box("Button", content->transform(), {900, 300}, {200, 200})->AddComponent<engine::Button>();
    button->onClick().AddListener([&] { j.Add("click"); });
    button->onPress().AddListener([&] { j.Add("press"); });
    button->onRelease().AddListener([&] { j.Add("release"); });
    // A draggable inside the content keeps its own drags.
    auto* sticker = Box("Sticker", content->transform(), {1050, 300}, {100, 100})->AddComponent<uitest::DragRecorder>(&j, "s");
    h.Step();
    auto pointer = Driver(h);

    pointer.Tap({540, 960});
    EXPECT_EQ(j.lines, (Lines{"press", "release", "click"}));

    j.Clear();
    float before = engine::ui::RectOf(content)->anchoredPosition().x;
    pointer.Drag({540, 960}, {340, 960}, 4);
    EXPECT_EQ(j.lines, (Lines{"press", "release"})) << "the scroll view took the drag and the click is gone";
    // The pointer travels from 540 to 340, and the content is expected to follow by the full 200
    // units.
    EXPECT_NEAR(engine::ui::RectOf(content)->anchoredPosition().x, before - 200, 1e-3);

    j.Clear();
    // The sticker moved with the content in the scroll above, from x 690 to 490, so its place on
    // screen has to be asked for again.
    Vector2 at = engine::testing::ScreenPointOf(sticker);
    before = engine::ui::RectOf(content)->anchoredPosition().x;
    pointer.Drag(at, at + Vector2(-150, 0), 3);
    EXPECT_EQ(j.Count("s.BeginDrag"), 1);
    // The position is compared exactly: the sticker handles the drag itself, and nothing of it may
    // leak to the scroll view above it.
    EXPECT_EQ(engine::ui::RectOf(content)->anchoredPosition().x, before) << "the content did not move";

    // Outside the view's mask the button cannot be hit.
    j.Clear();
    pointer.Tap({150, 960});
    EXPECT_TRUE(j.lines.empty());
}

TEST(EventSystem, ASecondFingerOnAnElementHeldByAnotherIsIgnored) {
    Journal j;
    engine::testing::HeadlessEngine h;
    engine::EventSystem::Ensure();
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    Box("Sticker", canvas->transform(), {200, 200}, {300, 300})->AddComponent<uitest::DragRecorder>(&j, "s");
    h.Step();
    auto pointer = Driver(h);
    // Finger 0 stays down at (260, 200) in the middle of its drag. The journal is then cleared, so
    // anything that shows up before finger 0 lets go must come from finger 1.
    pointer.DragAndHold({200, 200}, {260, 200}, 2, 0);
    j.Clear();
    pointer.Press({220, 200}, 1);
    h.Step();
    // The sticker spans 50 to 350 on both axes, so finger 1 stays on it from press to release. The
    // silence is due to the other finger's hold, not to a missed hit.
    pointer.MoveTo({300, 300}, 1);
    h.Step();
    pointer.Release({300, 300}, 1);
    h.Step();
    EXPECT_TRUE(j.lines.empty()) << "the second finger did nothing";
    // The first finger's drag must have survived the second one: it ends here with exactly one up
    // and one end.
    pointer.Release({260, 200}, 0);
    h.Step();
    EXPECT_EQ(j.Count("s.EndDrag"), 1);
    EXPECT_EQ(j.Count("s.Up"), 1);
}

TEST(EventSystem, RaycastersAskedInAChosenOrderFindDropTargets) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* es = engine::EventSystem::Ensure();
    auto* pageCanvas = engine::ui::CreateCanvas("Page", 0);
    auto* dragCanvas = engine::ui::CreateCanvas("Drag", 10);
    GameObject* slot = Box("Slot", pageCanvas->transform(), {300, 300}, {200, 200});
    slot->AddComponent<uitest::DropRecorder>(&j, "slot");
    GameObject* carried = Box("Carried", dragCanvas->transform(), {300, 300}, {100, 100});
    h.Step();

    // The raycasters are called directly with hand-made event data, so no pointer input is needed
    // and the caller decides the order in which they are asked.
    engine::PointerEventData data(es);
    data.position = {300, 300};
    std::vector<engine::RaycastResult> hits;
    for (engine::BaseRaycaster* r : {static_cast<engine::BaseRaycaster*>(dragCanvas->GetComponent<engine::GraphicRaycaster>()),
                                     static_cast<engine::BaseRaycaster*>(pageCanvas->GetComponent<engine::GraphicRaycaster>())}) {
        // Each call adds to the same list and keeps what is there, so the order of the calls
        // becomes the order of the hits.
        r->Raycast(data, hits);
    }
    // An assertion that stops the test, because the lines below index the first two entries.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject.get(), carried) << "the first raycaster's hits come first";
    EXPECT_EQ(hits[1].gameObject.get(), slot);
    EXPECT_EQ(es->ObjectAt({300, 300}), carried);
    // The carried box spans 250 to 350 and the slot 200 to 400, so (390, 390) is over the slot
    // alone.
    EXPECT_EQ(es->ObjectAt({390, 390}), slot);
    EXPECT_EQ(es->ObjectAt({800, 800}), nullptr);
}

TEST(EventSystem, FailingAndDestroyingHandlersDoNotStopTheOthers) {
    Journal j;
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    engine::EventSystem::Ensure();
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    GameObject* a = Box("A", canvas->transform(), {200, 200}, {100, 100});
    auto* button = a->AddComponent<engine::Button>();
    // Added first on purpose: the exception must be caught around this one listener and logged, or
    // the second listener would not run.
    button->onClick().AddListener([] { throw std::runtime_error("boom"); });
    button->onClick().AddListener([&] { j.Add("second listener"); });
    GameObject* b = Box("B", canvas->transform(), {400, 200}, {100, 100});
    auto* closer = b->AddComponent<engine::Button>();
    // The button's own object goes away while its click is still being delivered, so the dispatch
    // must not touch the button after the listener returns.
    closer->onClick().AddListener([&] { engine::DestroyImmediate(b); });
    h.Step();
    auto pointer = Driver(h);

    pointer.Tap({200, 200});
    EXPECT_EQ(j.lines, (Lines{"second listener"}));
    EXPECT_TRUE(log.Contains("boom"));

    // Taken while the object is still alive. The raw pointer b dangles after the tap, whereas the
    // Ref turns false and can be tested.
    engine::Ref<GameObject> bRef(b);
    pointer.Tap({400, 200});
    EXPECT_FALSE(bRef) << "destroyed inside its own click";
    pointer.Tap({200, 200});
    EXPECT_EQ(j.Count("second listener"), 2) << "input goes on";

    // Even the event system itself may go inside a handler of its own.
    closer = Box("C", canvas->transform(), {600, 200}, {100, 100})->AddComponent<engine::Button>();
    // Triggered by the press, so the rest of the tap has to get through its release with the event
    // system already gone.
    closer->onPress().AddListener([] { engine::DestroyImmediate(engine::EventSystem::current()->gameObject()); });
    h.Step();
    pointer.Tap({600, 200});
    EXPECT_EQ(engine::EventSystem::current(), nullptr);
    pointer.Tap({200, 200});
    EXPECT_EQ(j.Count("second listener"), 2) << "no event system, no input";
}

TEST(EventSystem, OneEventSystemIsMadeAndKeptAcrossLoadsAndFocusLossEndsPointers) {
    Journal j;
    engine::testing::HeadlessEngine h;
    // Registers an empty scene, which LoadScene then finds by its bare file name, without folder
    // or extension.
    engine::SceneManager::AddToBuild("Assets/Scenes/Next.moxel", [] {});
    auto* es = engine::EventSystem::Ensure();
    EXPECT_EQ(engine::EventSystem::Ensure(), es);
    EXPECT_EQ(es->gameObject()->name(), "EventSystem");
    engine::SceneManager::LoadScene("Next");
    h.Step(2);
    EXPECT_EQ(engine::EventSystem::current(), es);

    auto* canvas = engine::ui::CreateCanvas("Canvas");
    auto* button = Box("B", canvas->transform(), {200, 200}, {100, 100})->AddComponent<engine::Button>();
    button->onClick().AddListener([&] { j.Add("click"); });
    button->onRelease().AddListener([&] { j.Add("release"); });
    h.Step();
    auto pointer = Driver(h);
    pointer.Press({200, 200});
    h.Step();
    // Focus goes while the button is held. The press is closed with a release so that the button
    // does not stay pressed, but it does not count as a click.
    h.InjectFocus(false);
    h.Step();
    EXPECT_EQ(j.lines, (Lines{"release"})) << "the press ends without a click";
    // The real release arrives after the press was already ended and must add neither a second
    // release nor a click.
    pointer.Release({200, 200});
    h.Step();
    EXPECT_EQ(j.lines, (Lines{"release"}));
}

TEST(EventSystem, TouchesArePolledAsRecordsFrameByFrame) {
    engine::testing::HeadlessEngine h;
    auto pointer = Driver(h);
    h.Step();
    EXPECT_EQ(engine::TouchInput::touchCount(), 0);
    pointer.Press({10, 20});
    h.Step();
    ASSERT_EQ(engine::TouchInput::touchCount(), 1);
    EXPECT_EQ(engine::TouchInput::GetTouch(0).phase, engine::TouchPhase::Began);
    EXPECT_EQ(engine::TouchInput::GetTouch(0).fingerId, 0) << "the mouse is the single touch";
    // A step without new input turns a touch that has just begun into a stationary one, so Began
    // is visible for a single frame.
    h.Step();
    EXPECT_EQ(engine::TouchInput::GetTouch(0).phase, engine::TouchPhase::Stationary);
    // Both inputs are queued before one step, so the same frame reports finger 0 as moved and
    // finger 1 as begun. The delta is (30 - 10, 25 - 20) = (20, 5).
    pointer.MoveTo({30, 25});
    pointer.Press({500, 500}, 1);
    h.Step();
    ASSERT_EQ(engine::TouchInput::touchCount(), 2);
    EXPECT_EQ(engine::TouchInput::GetTouch(0).phase, engine::TouchPhase::Moved);
    EXPECT_EQ(engine::TouchInput::GetTouch(0).deltaPosition, Vector2(20, 5));
    EXPECT_EQ(engine::TouchInput::GetTouch(1).phase, engine::TouchPhase::Began);
    pointer.Release({30, 25});
    h.Step();
    ASSERT_EQ(engine::TouchInput::touchCount(), 2) << "an ended touch is listed in the frame it ends";
    EXPECT_EQ(engine::TouchInput::GetTouch(0).phase, engine::TouchPhase::Ended);
    h.Step();
    ASSERT_EQ(engine::TouchInput::touchCount(), 1);
    // The index is only a position in the current list: once finger 0 has gone, finger 1 moves up
    // to index 0. Code that follows a finger has to compare fingerId.
    EXPECT_EQ(engine::TouchInput::GetTouch(0).fingerId, 1);
    // An index past the end gives a record with the Canceled phase instead of failing.
    EXPECT_EQ(engine::TouchInput::GetTouch(5).phase, engine::TouchPhase::Canceled);
}
