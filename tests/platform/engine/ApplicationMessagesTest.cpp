/*
 * Drives a headless engine with injected events and checks what the application layer makes of
 * them: focus, pause and quit messages, the flush of preferences, and key and pointer input. An
 * injected event takes effect in the next Step, so the tests inject, step and then look. Messages
 * are read from a Journal filled by a Recorder component. The journal is declared before the
 * engine, because the engine's teardown still sends messages to the recorder.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using enginetest::Journal;
using enginetest::Recorder;
using Lines = std::vector<std::string>;

namespace {

// One row of the table: the events to inject before a single frame, and the exact messages that
// frame must send.
struct MessageCase {
    const char* what;
    std::function<void(engine::testing::HeadlessEngine&)> inject;
    Lines expected;
};

}  // namespace

TEST(ApplicationMessages, EventsMapToFocusAndPauseAndNoStateIsSentTwice) {
    // The application starts focused and not paused, so "focus kept" expects nothing. A leave
    // stands for a focus loss followed by a pause; after an earlier focus loss only the pause adds
    // a message. A return undoes the two in reverse order.
    const MessageCase cases[] = {
        {"focus lost", [](auto& h) { h.InjectFocus(false); }, {"a.Focus(false)"}},
        {"focus lost twice",
         [](auto& h) {
             h.InjectFocus(false);
             h.InjectFocus(false);
         },
         {"a.Focus(false)"}},
        {"focus kept", [](auto& h) { h.InjectFocus(true); }, {}},
        {"minimise", [](auto& h) { h.InjectPause(true); }, {"a.Pause(true)"}},
        {"minimise and restore",
         [](auto& h) {
             h.InjectPause(true);
             h.InjectPause(false);
         },
         {"a.Pause(true)", "a.Pause(false)"}},
        {"leave", [](auto& h) { h.InjectLeave(); }, {"a.Focus(false)", "a.Pause(true)"}},
        {"leave and return",
         [](auto& h) {
             h.InjectLeave();
             h.InjectReturn();
         },
         {"a.Focus(false)", "a.Pause(true)", "a.Pause(false)", "a.Focus(true)"}},
        {"leave after a focus loss",
         [](auto& h) {
             h.InjectFocus(false);
             h.InjectLeave();
         },
         {"a.Focus(false)", "a.Pause(true)"}},
    };
    for (const auto& c : cases) {
        Journal j;
        engine::testing::HeadlessEngine h;
        engine::GameObject::Create("A")->AddComponent<Recorder>(&j, "a");
        // This frame gets Awake, OnEnable and Start out of the way, and the clear leaves only what
        // the injected events cause.
        h.Step();
        j.Clear();
        c.inject(h);
        h.Step();
        // The search text also matches LateUpdate, so both per-frame messages drop out and the
        // order of the rest stays.
        std::erase_if(j.lines, [](const std::string& l) { return l.find("Update") != std::string::npos; });
        EXPECT_EQ(j.lines, c.expected) << c.what;
    }
}

TEST(ApplicationMessages, QuitIsSentOnceAndEndsTheLoop) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* a = engine::GameObject::Create("A")->AddComponent<Recorder>(&j, "a");
    a->SetEnabled(false);  // disabled behaviours still hear about the application
    h.Step();
    j.Clear();
    h.InjectQuit();
    // Three frames are asked for, but the loop ends with the one that handles the quit. With the
    // first Step that makes 2 frames run.
    h.Step(3);
    EXPECT_EQ(j.lines, (Lines{"a.Quit"}));
    EXPECT_TRUE(h.engine().HasQuit());
    EXPECT_FALSE(h.engine().RunFrame());
    EXPECT_EQ(h.framesRun(), 2);
}

TEST(ApplicationMessages, ApplicationQuitActsAfterTheFrameThatAsked) {
    Journal j;
    engine::testing::HeadlessEngine h;
    struct Quitter : Recorder {
        using Recorder::Recorder;
        void Update() override {
            Recorder::Update();
            // Asking to quit does not cut the frame short: LateUpdate still follows, then Quit.
            // The other two frames of Step(3) add no lines.
            engine::Application::Quit();
        }
    };
    engine::GameObject::Create("Q")->AddComponent<Quitter>(&j, "q");
    h.Step(3);
    EXPECT_EQ(j.lines, (Lines{"q.Awake", "q.OnEnable", "q.Start", "q.Update", "q.LateUpdate", "q.Quit"}));
}

TEST(ApplicationMessages, PreferencesAreFlushedOnPauseAndQuit) {
    engine::testing::HeadlessEngine h;
    h.Step();
    // Setting a value touches memory only; no file exists until the pause writes it.
    engine::PlayerPrefs::SetInt("pauses", 1);
    EXPECT_FALSE(std::filesystem::exists(engine::PlayerPrefs::FilePath()));
    h.InjectPause(true);
    h.Step();
    EXPECT_TRUE(std::filesystem::exists(engine::PlayerPrefs::FilePath()));
    engine::PlayerPrefs::SetInt("pauses", 2);
    h.InjectQuit();
    h.Step();
    // Reload stands between the quit and the read, so the 2 has to come from the file and not from
    // the value set in memory.
    engine::PlayerPrefs::Reload();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("pauses"), 2);
}

TEST(ApplicationMessages, TheBackKeyGoesDownForOneFrame) {
    engine::testing::HeadlessEngine h;
    h.Step();
    // The press becomes visible in the next frame: down and held in the first Step, up in the
    // second, nothing in the third.
    h.PressBackKey();
    EXPECT_FALSE(engine::Input::GetKeyDown(engine::KeyCode::Escape));
    h.Step();
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::KeyCode::Escape));
    EXPECT_TRUE(engine::Input::GetKey(engine::KeyCode::Escape));
    h.Step();
    EXPECT_FALSE(engine::Input::GetKeyDown(engine::KeyCode::Escape));
    EXPECT_TRUE(engine::Input::GetKeyUp(engine::KeyCode::Escape));
    h.Step();
    EXPECT_FALSE(engine::Input::GetKey(engine::KeyCode::Escape));

    // One pointer-down shows up in three views of the input: as a pointer event, as mouse button 0
    // and as one touch.
    h.InjectEvent(engine::BackendEvent::Pointer(engine::BackendEvent::Kind::PointerDown, {10, 20}));
    h.Step();
    ASSERT_EQ(engine::Input::PointerEvents().size(), 1u);
    EXPECT_TRUE(engine::Input::GetMouseButtonDown(0));
    EXPECT_EQ(engine::Input::mousePosition(), engine::Vector2(10, 20));
    EXPECT_EQ(engine::Input::touchCount(), 1);
}
