// The debug overlay: its creation through KLDebugTools from the shipped template, the log lines,
// the panels and their buttons, the adverts texts, and the long press that dismisses it.

#include <string>
#include <vector>

#include "frame/ArgumentException.h"
#include "frame/KLInstanceManager.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"
#include "presentation/DebugUiTestSupport.h"
#include "presentation/KLDebugCanvasLayout.h"
#include "presentation/KLDebugTools.h"
#include "presentation/KLDebugUILogs.h"

namespace {

using debugui_test::TextAt;
using kl::KLDebugTools;
using kl::KLDebugUI;

// Runs the debug overlay in a headless engine whose frames and time the tests advance themselves.
// An overlay is made through KLDebugTools, one frame is stepped, and the tests then tap, drag or
// hold at screen positions and read the resulting texts, active states and alpha. The canvas, the
// overlay instance, the log history and the build configuration are process-wide, so a test that
// needs several overlays in a row starts each round with a new engine. The canvas layout tests at
// the end check the JSON reader and the shipped layout asset without this fixture.
class DebugOverlay : public debugui_test::EngineFixture {
protected:
    DebugOverlay() { debugui_test::UseConfig(); }

    // The shipped layout starts with the panels folded; most tests want them open.
    KLDebugUI* MakeOverlay(bool open = true) {
        // The helpers below look things up under KLDebugTools::Canvas(), so opening the panels
        // needs a canvas that was really made. A test that expects none calls InstantiateKLCanvas
        // itself.
        KLDebugTools::InstantiateKLCanvas(kl::KLApp::InstanceManager());
        h().Step();
        if (open) TapOn("TopBar/HideButton");
        return KLDebugUI::Instance();
    }

    // A new engine and process state, as between two runs of the game.
    void NewEngine(engine::testing::HeadlessEngine::Options options = {}) {
        // The old engine goes before the process state is reset, and the configuration is set
        // again before the new engine starts. Objects, components and pointer drivers taken from
        // the old engine are dangling after this call.
        engine_.reset();
        base::ResetProcessState();
        debugui_test::UseConfig();
        engine_ = std::make_unique<engine::testing::HeadlessEngine>(options);
    }

    engine::GameObject* Find(const char* path) {
        engine::Transform* t = KLDebugTools::Canvas()->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }

    // The tap goes to the target's place on the screen, not to its handler, so the button must be
    // visible and reachable there. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    void TapOn(const char* path) {
        engine::GameObject* target = Find(path);
        ASSERT_NE(target, nullptr) << path;
        engine::testing::PointerDriver(h()).Tap(engine::testing::ScreenPointOf(target));
    }

    // The debug button held down for that long (fake time), then released.
    void HoldDebugButton(double seconds) {
        engine::testing::PointerDriver pointer(h());
        engine::Vector2 at = engine::testing::ScreenPointOf(Find("TopBar/DebugButton"));
        pointer.Press(at);
        h().Step();
        // Adding 0.5 rounds to the nearest whole frame of 0.1 s: 1.5 gives 15 frames, 2.0 gives 20
        // and 2.5 gives 25. Without it, a product just under a whole number would lose a frame.
        const int frames = static_cast<int>(seconds * 10 + 0.5);
        h().Step(frames, 0.1);
        pointer.Release(at);
        // The release is handled in a frame of zero length, so it adds nothing to the time held.
        // The case of exactly two seconds depends on this.
        h().Step(1, 0.0);
    }

    static void LogEntries(int count) {
        for (int i = 0; i < count; ++i) engine::Log::Info("entry " + std::to_string(i));
    }
};

TEST_F(DebugOverlay, IsMadeOnceWithOneEventSystemAndLivesUntilAReset) {
    KLDebugUI* ui = MakeOverlay();
    ASSERT_NE(ui, nullptr);
    engine::GameObject* canvas = KLDebugTools::Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(ui->gameObject(), canvas);
    ASSERT_NE(engine::EventSystem::current(), nullptr);
    EXPECT_EQ(engine::EventSystem::current()->gameObject()->name(), engine::EventSystem::OBJECT_NAME);

    // A second call must leave the first canvas in place and add neither an overlay nor an event
    // system. The searches pass true to count inactive objects as well.
    KLDebugTools::InstantiateKLCanvas(kl::KLApp::InstanceManager());
    h().Step();
    EXPECT_EQ(KLDebugTools::Canvas(), canvas);
    EXPECT_EQ(engine::FindObjectsOfType<KLDebugUI>(true).size(), 1u);
    EXPECT_EQ(engine::FindObjectsOfType<engine::EventSystem>(true).size(), 1u);

    // Scene loads keep both; a reset of the hub destroys both, and the next start-up makes new ones.
    engine::SceneManager::AddToBuild("Assets/Scenes/Next.moxel", [] { engine::GameObject::Create("NextMarker"); });
    engine::SceneManager::LoadScene("Assets/Scenes/Next.moxel");
    h().Step(2);
    // The marker proves that the scene was really loaded; without it the two checks below would
    // pass even if nothing had happened.
    ASSERT_NE(engine::GameObject::Find("NextMarker"), nullptr);
    EXPECT_EQ(KLDebugTools::Canvas(), canvas);
    EXPECT_NE(engine::EventSystem::current(), nullptr);

    // The canvas, the instance and the event system must be gone as soon as this returns, with no
    // frame stepped between. From here on `ui` and `canvas` point to destroyed objects.
    kl::KLApp::InstanceManager().DestroyAll();
    EXPECT_EQ(KLDebugTools::Canvas(), nullptr);
    EXPECT_EQ(KLDebugUI::Instance(), nullptr);
    EXPECT_EQ(engine::EventSystem::current(), nullptr);
    ASSERT_NE(MakeOverlay(), nullptr);
    EXPECT_NE(KLDebugTools::Canvas(), nullptr);
    EXPECT_EQ(engine::FindObjectsOfType<engine::EventSystem>(true).size(), 1u);
}

TEST_F(DebugOverlay, UsesAnEventSystemThatExistsInsteadOfMakingASecond) {
    engine::EventSystem* scenes = engine::EventSystem::Ensure();
    MakeOverlay();
    EXPECT_EQ(engine::FindObjectsOfType<engine::EventSystem>(true).size(), 1u);
    EXPECT_EQ(engine::EventSystem::current(), scenes);
}

TEST_F(DebugOverlay, WithoutItsTemplateNothingIsMade) {
    // The resource root now points at the test's own data folder, where no template has been put.
    // Creation must then stop before it makes an event system, and leave a message in the log.
    engine::Resources::SetRootFolder(h().dataFolder());
    KLDebugTools::InstantiateKLCanvas(kl::KLApp::InstanceManager());
    h().Step();
    EXPECT_EQ(KLDebugTools::Canvas(), nullptr);
    EXPECT_EQ(engine::EventSystem::current(), nullptr);
    EXPECT_TRUE(log_.Contains("[KLDebugTools] No debug canvas"));
}

TEST_F(DebugOverlay, WakingMakesTwoHundredLinesWithTheLastIndexOnTop) {
    KLDebugUI* ui = MakeOverlay();
    ASSERT_NE(ui, nullptr);
    engine::Transform* container = ui->TextContainer.get();
    ASSERT_EQ(container->childCount(), KLDebugUI::LOG_COUNT);
    EXPECT_EQ(container->GetChild(0)->gameObject()->name(), "Log199");
    EXPECT_EQ(container->GetChild(199)->gameObject()->name(), "Log0");
    EXPECT_EQ(container->GetChild(0)->gameObject()->GetComponent<engine::Text>(), ui->LogLine(199));
    EXPECT_EQ(container->GetChild(199)->gameObject()->GetComponent<engine::Text>(), ui->LogLine(0));
}

TEST_F(DebugOverlay, MissingRequiredFieldsAreRejectedByName) {
    // Each round sets two of the three required fields and leaves out the one named, so the
    // exception can only be about that field.
    for (const char* missing : {"DebugCanvas", "TextContainer", "TextEntryTemplate"}) {
        engine::GameObject* go = engine::ui::CreateElement("Overlay");
        go->SetActive(false);  // it wakes when the test says so
        auto* canvas = go->AddComponent<engine::Canvas>();
        auto* ui = go->AddComponent<KLDebugUI>();
        if (std::string(missing) != "DebugCanvas") ui->DebugCanvas = canvas;
        if (std::string(missing) != "TextContainer") ui->TextContainer = engine::ui::RectOf(go);
        if (std::string(missing) != "TextEntryTemplate") {
            ui->TextEntryTemplate =
                engine::Prefab::Create("Line", [](const engine::PrefabContext&) { return engine::ui::CreateElement("Line"); });
        }
        try {
            // Awake is called by hand on the inactive object so that its exception reaches the
            // catch below.
            ui->Awake();
            ADD_FAILURE() << missing << " was not rejected";
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), missing);
        }
        // A rejected overlay must not have registered itself as the instance. The object is then
        // destroyed at once, so the next round starts without it.
        EXPECT_EQ(KLDebugUI::Instance(), nullptr) << missing;
        engine::DestroyImmediate(go);
    }
}

TEST_F(DebugOverlay, TheLinesShowTheNewestEntriesWithTheNewestOnTop) {
    struct Case {
        int entries;
        int firstLine;   // the line that shows the oldest entry shown
        int firstEntry;  // that entry
    };
    for (const Case& c : {Case{3, 197, 0}, Case{250, 0, 50}, Case{200, 0, 0}}) {
        NewEngine();
        KLDebugUI* ui = MakeOverlay();
        ASSERT_NE(ui, nullptr);
        // Entries logged while the overlay started would shift the expected numbers, so they are
        // dropped. The frame after it lets any pending refresh finish before the marker text is
        // written.
        kl::KLDebug::ClearLogHistory();
        h().Step();
        for (int i = 0; i < KLDebugUI::LOG_COUNT; ++i) ui->LogLine(i)->SetText("kept");
        LogEntries(c.entries);
        h().Step();
        for (int line = 0; line < KLDebugUI::LOG_COUNT; ++line) {
            const std::string& text = ui->LogLine(line)->text();
            if (line < c.firstLine) {
                EXPECT_EQ(text, "kept") << c.entries << " entries, line " << line;
            } else {
                const int entry = c.firstEntry + line - c.firstLine;
                // The space and closing tag after the number keep entry 5 from matching entry 50,
                // and the bracket before it ties the text to the end of the line's prefix.
                EXPECT_NE(text.find("] entry " + std::to_string(entry) + " </color>"), std::string::npos)
                    << c.entries << " entries, line " << line << ": " << text;
            }
        }
    }
}

TEST_F(DebugOverlay, TheLinesStackUnderEachOtherAndALongLogScrolls) {
    KLDebugUI* ui = MakeOverlay();
    LogEntries(120);
    h().Step();
    engine::RectTransform* container = ui->TextContainer.get();
    // Corner 1 is the top left one, and y grows upwards, so the newer line must have the larger
    // value.
    const float top199 = engine::ui::RectOf(ui->LogLine(199)->gameObject())->GetWorldCorners()[1].y;
    const float top198 = engine::ui::RectOf(ui->LogLine(198)->gameObject())->GetWorldCorners()[1].y;
    EXPECT_GT(top199, top198);
    const engine::Rect view = engine::ui::RectOf(ui->LogsScroll->gameObject())->rect();
    // The drag below can only move the content if it is much taller than the view, so this is
    // checked first.
    ASSERT_GT(container->rect().height, view.height * 2);

    const float before = container->anchoredPosition().y;
    engine::Vector2 centre = engine::testing::ScreenPointOf(ui->LogsScroll.get());
    engine::testing::PointerDriver(h()).Drag(centre, centre + engine::Vector2{0, 300}, 10);
    h().Step(30);
    // The pointer travels 300 pixels, but only a move of more than 200 is required, which leaves
    // room for the part of a drag that does not scroll.
    EXPECT_GT(container->anchoredPosition().y, before + 200);
}

TEST_F(DebugOverlay, ClearEmptiesTheHistoryAndEveryLine) {
    KLDebugUI* ui = MakeOverlay();
    LogEntries(5);
    h().Step();
    ASSERT_FALSE(ui->LogLine(199)->text().empty());
    ui->LogLine(0)->SetText("old text");
    TapOn("TopBar/ClearButton");
    EXPECT_EQ(kl::KLDebug::LogCount(), 0);
    for (int i = 0; i < KLDebugUI::LOG_COUNT; ++i) EXPECT_EQ(ui->LogLine(i)->text(), "") << i;
    // The second pass, one frame later, makes sure that a delayed refresh does not bring the old
    // entries back.
    h().Step();
    for (int i = 0; i < KLDebugUI::LOG_COUNT; ++i) EXPECT_EQ(ui->LogLine(i)->text(), "") << i;
}

TEST_F(DebugOverlay, EachTabShowsOnlyItsPanelAndTheLogPanelAnnouncesItself) {
    KLDebugUI* ui = MakeOverlay();
    std::vector<bool> announced;
    auto subscription =
        kl::KLDebugUILogs::DebugUILogsStatusEvent().Subscribe([&](kl::KLDebugUILogs* sender, const kl::DebugUIEventArgs& args) {
            EXPECT_EQ(sender, ui->LogsScroll->gameObject()->GetComponent<kl::KLDebugUILogs>());
            announced.push_back(args.IsEnabled());
        });
    struct Case {
        const char* button;
        engine::ScrollRect* shown;
    };
    const std::vector<engine::ScrollRect*> panels = {ui->LogsScroll.get(), ui->BuildInfoScroll.get(), ui->AdsConfigScroll.get(),
                                                     ui->AdsConfigParsedScroll.get()};
    EXPECT_TRUE(panels[0]->gameObject()->activeSelf());
    for (const Case& c : {Case{"TopBar/BuildButton", panels[1]}, Case{"TopBar/AdsButton", panels[2]},
                          Case{"TopBar/AdsParsedButton", panels[3]}, Case{"TopBar/LogsButton", panels[0]}}) {
        TapOn(c.button);
        for (engine::ScrollRect* panel : panels) {
            EXPECT_EQ(panel->gameObject()->activeSelf(), panel == c.shown) << c.button << " / " << panel->gameObject()->name();
        }
    }
    // Leaving the logs for the build panel announces false and coming back announces true. The two
    // switches between other panels announce nothing, as the log panel is already off.
    EXPECT_EQ(announced, (std::vector<bool>{false, true}));
    // The callback holds references to this test's locals, so it must be gone before they are.
    subscription.Unsubscribe();
}

TEST_F(DebugOverlay, ShowingTheLogsRefillsThem) {
    KLDebugUI* ui = MakeOverlay();
    TapOn("TopBar/BuildButton");
    // The marker is written while the log panel is hidden, and the test logs nothing itself
    // afterwards, so showing the panel has to be what replaces it.
    ui->LogLine(199)->SetText("stale");
    TapOn("TopBar/LogsButton");
    h().Step();
    EXPECT_NE(ui->LogLine(199)->text(), "stale");
}

TEST_F(DebugOverlay, TheBuildPanelShowsTheAssetNameAndTypeOnly) {
    KLDebugUI* ui = MakeOverlay();
    const std::string text = ui->BuildInfoText->text();
    EXPECT_EQ(text, "TestBuildConfig (BuildConfig)");
    // The key values in the test configuration contain this word, so it would turn up here if one
    // of them reached the screen.
    EXPECT_EQ(text.find("key"), std::string::npos);
}

TEST_F(DebugOverlay, AdsTextsAreThoseStoredWhenTheOverlayStarts) {
    KLDebugUI::SetAdsConfig("{\"raw\":1}");
    KLDebugUI::SetAdsParsedConfig("{\n  \"parsed\": 1\n}");
    KLDebugUI* ui = MakeOverlay();
    EXPECT_EQ(ui->AdsConfigText->text(), "{\"raw\":1}");
    EXPECT_EQ(ui->AdsConfigParsedText->text(), "{\n  \"parsed\": 1\n}");

    // The labels are filled once, at start. A later call changes only the stored text, and the
    // overlay on screen keeps the old one.
    KLDebugUI::SetAdsConfig("later");
    h().Step();
    EXPECT_EQ(KLDebugUI::AdsConfig(), "later");
    EXPECT_EQ(ui->AdsConfigText->text(), "{\"raw\":1}");
}

TEST_F(DebugOverlay, AdsTextsAreNotKeptWithoutDebugLogs) {
    // The tools stay on here, so it is the debug logs flag alone that makes both setters drop
    // their text.
    debugui_test::UseConfig({.debugLogs = false, .debugTools = true});
    KLDebugUI::SetAdsConfig("{\"appKey\":\"secret\"}");
    KLDebugUI::SetAdsParsedConfig("{\"appKey\":\"secret\"}");
    EXPECT_EQ(KLDebugUI::AdsConfig(), "");
    EXPECT_EQ(KLDebugUI::AdsParsedConfig(), "");
}

TEST_F(DebugOverlay, OnlyAPressLongerThanTwoSecondsDismissesIt) {
    struct Case {
        double held;
        bool dismissed;
    };
    // The limit is exclusive: 2.0 seconds exactly still counts as a short press.
    for (const Case& c : {Case{1.5, false}, Case{2.0, false}, Case{2.5, true}}) {
        NewEngine();
        KLDebugUI* ui = MakeOverlay();
        ASSERT_NE(ui, nullptr);
        HoldDebugButton(c.held);
        engine::GameObject* canvas = KLDebugTools::Canvas();
        // Dismissal deactivates the canvas but does not destroy it. Canvas() therefore still
        // returns it while Instance() is null, and `ui` can still be read below.
        ASSERT_NE(canvas, nullptr) << c.held;
        EXPECT_EQ(canvas->activeSelf(), !c.dismissed) << c.held;
        EXPECT_EQ(KLDebugUI::Instance() == nullptr, c.dismissed) << c.held;
        if (!c.dismissed) continue;
        // Gone for good: the history no longer marks it, and no other overlay is made.
        LogEntries(1);
        KLDebugUI::RefreshLogs();
        EXPECT_FALSE(ui->dirty());
        // The inactive canvas still counts as made, which is why this call creates no second
        // overlay.
        KLDebugTools::InstantiateKLCanvas(kl::KLApp::InstanceManager());
        EXPECT_EQ(KLDebugTools::Canvas(), canvas);
        EXPECT_EQ(engine::FindObjectsOfType<KLDebugUI>(true).size(), 1u);
    }
}

TEST_F(DebugOverlay, TheLongPressIsTimedByTheMonotonicClock) {
    // Across midnight, and with the device's clock turned back or forward while held.
    engine::testing::HeadlessEngine::Options nearMidnight;
    // The offset is added to the fake clock's default start, so changing that start would move the
    // hold away from midnight.
    nearMidnight.utcStart =
        engine::FakeClock::DefaultStart() + std::chrono::hours(11) + std::chrono::minutes(59) + std::chrono::seconds(59);
    NewEngine(nearMidnight);
    MakeOverlay();
    HoldDebugButton(2.5);
    EXPECT_FALSE(KLDebugTools::Canvas()->activeSelf());

    for (auto jump : {std::chrono::hours(-5), std::chrono::hours(5)}) {
        NewEngine();
        MakeOverlay();
        engine::testing::PointerDriver pointer(h());
        engine::Vector2 at = engine::testing::ScreenPointOf(Find("TopBar/DebugButton"));
        pointer.Press(at);
        h().Step();
        // Only the wall clock jumps, after the press has been handled. The hold itself lasts five
        // frames of 0.1 s, so a five-hour jump must not turn half a second into a long press.
        h().clock().AdvanceWall(jump);
        h().Step(5, 0.1);
        pointer.Release(at);
        h().Step(1, 0.0);
        EXPECT_TRUE(KLDebugTools::Canvas()->activeSelf()) << jump.count();
    }
}

TEST_F(DebugOverlay, TheHideButtonFoldsThePanelsAwayAndBack) {
    MakeOverlay(false);
    engine::GameObject* panels = Find("Panels");
    const engine::Vector2 inside = engine::testing::ScreenPointOf(panels);
    // The shipped layout starts folded: invisible, and touches reach what lies below.
    EXPECT_EQ(engine::CanvasGroup::EffectiveAlpha(panels), 0.f);
    EXPECT_EQ(engine::EventSystem::current()->ObjectAt(inside), nullptr);
    TapOn("TopBar/HideButton");
    EXPECT_EQ(engine::CanvasGroup::EffectiveAlpha(panels), 1.f);
    engine::GameObject* hit = engine::EventSystem::current()->ObjectAt(inside);
    ASSERT_NE(hit, nullptr);
    // The topmost object at that point may be a panel or something inside it, so any descendant of
    // the panels is accepted.
    EXPECT_TRUE(hit->transform()->IsChildOf(panels->transform()));
    TapOn("TopBar/HideButton");
    EXPECT_EQ(engine::CanvasGroup::EffectiveAlpha(panels), 0.f);
    EXPECT_EQ(engine::EventSystem::current()->ObjectAt(inside), nullptr);
}

}  // namespace

namespace {

TEST(DebugCanvasLayout, MissingMembersKeepTheDefaultsAndBadValuesAreRefused) {
    auto defaults = kl::KLDebugCanvasLayout::FromJson(nlohmann::json::object());
    EXPECT_EQ(defaults->sortingOrder, 30000);
    EXPECT_FLOAT_EQ(defaults->panelHeight, 0.45f);
    // The last two hex digits are alpha: 80 is 128 of 255. A whole number is accepted for the
    // height, and 1 is the highest value allowed.
    auto some = kl::KLDebugCanvasLayout::FromJson({{"panelHeight", 1}, {"barColor", "#FF000080"}, {"startExpanded", false}});
    EXPECT_FLOAT_EQ(some->panelHeight, 1.f);
    EXPECT_TRUE(engine::Approximately(some->barColor, engine::Color(1, 0, 0, 128.f / 255.f)));
    EXPECT_FALSE(some->startExpanded);
    // Each text is valid JSON, so the exception comes from FromJson and not from the parser. The
    // height must be above 0 and at most 1, which 0 and 1.5 break from either side.
    for (const char* bad : {R"([])", R"({"barColor": "not a colour"})", R"({"panelHeight": 0})", R"({"panelHeight": 1.5})",
                            R"({"fontSize": 0})", R"({"referenceResolution": [0, 1920]})", R"({"sortingOrder": "top"})"}) {
        EXPECT_ANY_THROW(kl::KLDebugCanvasLayout::FromJson(nlohmann::json::parse(bad))) << bad;
    }
}

TEST(DebugCanvasLayout, TheShippedAssetLoads) {
    engine::testing::HeadlessEngine h;
    // The loader has to be registered before Load can turn the asset into a layout.
    kl::KLDebugCanvasLayout::RegisterLoader();
    auto layout = engine::Resources::Load<kl::KLDebugCanvasLayout>(kl::KLDebugCanvasLayout::RESOURCE_PATH);
    ASSERT_NE(layout, nullptr);
    EXPECT_FALSE(layout->startExpanded);    // the player sees the game; the bar opens the panels
    EXPECT_GT(layout->sortingOrder, 1000);  // above the loading screens
}

}  // namespace
