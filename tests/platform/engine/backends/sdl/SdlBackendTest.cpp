/*
 * Runs the SDL backend as a whole inside SdlTestEngine. Tests push SDL events into the queue, step
 * the engine so that a frame takes them in, and then read the outcome from small recording
 * components, the drawn frame, the sound output or the log. Nothing pushed is expected to show
 * before the next Step, so the place of the Step calls is part of what is tested. Each test builds
 * its own engine.
 */
#if HAVE_SDL_BACKEND
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/sdl/SdlAudio.h"
#include "support/sdl/SdlTestEngine.h"

using sdltest::SdlTestEngine;
using Lines = std::vector<std::string>;

namespace {

// Writes the application messages as text into one list, so a single comparison checks their order
// and their number. The list belongs to the test and must outlive the component.
class AppRecorder : public engine::Behaviour {
public:
    explicit AppRecorder(Lines* lines) : lines_(lines) {}
    void OnApplicationFocus(bool f) override { lines_->push_back(f ? "focus(true)" : "focus(false)"); }
    void OnApplicationPause(bool p) override { lines_->push_back(p ? "pause(true)" : "pause(false)"); }
    void OnApplicationQuit() override { lines_->push_back("quit"); }

private:
    Lines* lines_;
};

// Counts button and key edges frame by frame and collects the pointer events. An edge reported for
// two frames running would show as a count of 2.
class InputProbe : public engine::Behaviour {
public:
    void Update() override {
        if (engine::Input::GetMouseButtonDown(0)) ++downs;
        if (engine::Input::GetMouseButtonUp(0)) ++ups;
        if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) ++backKeys;
        // Both lists grow together, so index i in each speaks of the same event.
        for (const auto& e : engine::Input::PointerEvents()) {
            kinds.push_back(static_cast<int>(e.kind));
            positions.push_back(e.position);
        }
        mouse = engine::Input::mousePosition();
    }
    int downs = 0;
    std::vector<engine::Vector2> positions;
    engine::Vector2 mouse;
    std::vector<int> kinds;
    int ups = 0;
    int backKeys = 0;
};

std::filesystem::path TempPng(const std::string& name) { return std::filesystem::temp_directory_path() / name; }

}  // namespace

TEST(SdlBackend, SdlEventsReachTheEngineAsInput) {
    SdlTestEngine t;
    auto* probe = engine::GameObject::Create("Probe")->AddComponent<InputProbe>();
    t.Step();
    t.PushMouse(SDL_MOUSEBUTTONDOWN, 100, 200);
    t.PushMouse(SDL_MOUSEMOTION, 120, 210);
    // Press and move arrive in one frame and the release in the next, so the probe must get two
    // pointer events from a single Update.
    t.Step();
    t.PushMouse(SDL_MOUSEBUTTONUP, 120, 210);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // The Android back button; the engine reports it as Escape.
    key.key.keysym.sym = SDLK_AC_BACK;
    SDL_PushEvent(&key);
    t.Step();

    EXPECT_EQ(probe->downs, 1);
    ASSERT_EQ(probe->positions.size(), 3u);
    // PushMouse takes y counted from the bottom, so 200 comes back as 200.5, the centre of that
    // pixel, and not mirrored.
    EXPECT_EQ(probe->positions[0], engine::Vector2(100.5f, 200.5f)) << "pixel centres, y up";
    EXPECT_EQ(probe->positions[1], engine::Vector2(120.5f, 210.5f));
    EXPECT_EQ(probe->mouse, engine::Vector2(120.5f, 210.5f));
    EXPECT_EQ(probe->ups, 1);
    EXPECT_EQ(probe->backKeys, 1);
    using K = engine::PointerEvent::Kind;
    EXPECT_EQ(probe->kinds, (std::vector<int>{static_cast<int>(K::Down), static_cast<int>(K::Move), static_cast<int>(K::Up)}));
}

TEST(SdlBackend, WindowStateBecomesFocusPauseAndQuitMessages) {
    // Declared before the engine so that it is destroyed after it, since the recorder keeps a
    // pointer to it.
    Lines lines;
    SdlTestEngine t(engine::SdlBackendOptions{.window = true, .audio = false});
    ASSERT_TRUE(t.sdl().hasWindow());
    engine::GameObject::Create("A")->AddComponent<AppRecorder>(&lines);
    t.Step();
    for (Uint8 e : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED}) t.PushWindowEvent(e);
    t.Step();
    // Read after the step that handled the minimise, so the comparison covers only the step that
    // follows.
    const int drawnWhileMinimised = t.sdl().renderedFrames();
    t.Step();
    EXPECT_EQ(t.sdl().renderedFrames(), drawnWhileMinimised) << "a minimised window draws nothing";
    for (Uint8 e : {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}) t.PushWindowEvent(e);
    t.Step();
    EXPECT_EQ(lines, (Lines{"focus(false)", "pause(true)", "pause(false)", "focus(true)"}));

    lines.clear();
    // SDL sends both a close event and SDL_QUIT when the last window is closed; the game must hear
    // of it once, even over three steps.
    t.PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    t.Step(3);
    EXPECT_EQ(lines, (Lines{"quit"}));
    EXPECT_TRUE(t.engine().HasQuit());
}

TEST(SdlBackend, OpensAPortraitWindowOfTheDefaultSizeOrAsMuchAsTheDisplayHolds) {
    SdlTestEngine t(engine::SdlBackendOptions{.audio = false});
    ASSERT_TRUE(t.sdl().hasWindow());
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    const int w = t.sdl().width(), h = t.sdl().height();
    // From 1024 usable points of height upwards the default size is expected. Below that only the
    // fit and the ratio 540 / 960 = 0.5625 are checked: a height of 720 would go with a width of
    // 405.
    if (usable.h >= 960 + 64) {
        EXPECT_EQ(w, 540);
        EXPECT_EQ(h, 960);
    } else {
        EXPECT_LE(h, usable.h);
        EXPECT_NEAR(static_cast<double>(w) / h, 540.0 / 960.0, 0.01) << "shrunk, still 9:16";
    }
    t.Step(2);
    EXPECT_EQ(t.sdl().renderedFrames(), 2);
}

TEST(SdlBackend, StartsSoundInItsFirstFrameAndStopsItWhenItGoes) {
    {
        SdlTestEngine t(engine::SdlBackendOptions{.window = false, .audio = true});
        // Building the engine must not open the sound output yet; the first step does.
        EXPECT_FALSE(engine::SdlAudio::running());
        t.Step();
        EXPECT_TRUE(t.sdl().audioStarted()) << "the dummy sound driver always opens";
        EXPECT_TRUE(engine::SdlAudio::running());
    }
    EXPECT_FALSE(engine::SdlAudio::running());
}

TEST(SdlBackend, OffscreenFrameFollowsAResize) {
    SdlTestEngine t(sdltest::Offscreen(300, 400));
    t.Step();
    EXPECT_EQ(t.sdl().width(), 300);
    t.sdl().ResizeFrame(200, 100);
    EXPECT_EQ(t.sdl().width(), 300) << "the new size applies from the next frame";
    t.Step();
    EXPECT_EQ(t.sdl().width(), 200);
    EXPECT_EQ(t.sdl().height(), 100);
    // (199, 99) is the last pixel of a 200x100 frame. x = 200 is one past the edge, where PixelAt
    // gives a default Pixel.
    EXPECT_EQ(t.sdl().PixelAt(199, 99).a, 255) << "the new frame is drawn";
    EXPECT_EQ(t.sdl().PixelAt(200, 0), engine::SdlBackend::Pixel{}) << "outside the frame";
}

TEST(SdlBackend, ScreenshotIsTheLastFrameAsPng) {
    SdlTestEngine t(sdltest::Offscreen(64, 32));
    t.Step();
    const auto file = TempPng("sdl-backend-shot.png");
    // A picture left by an earlier run could otherwise be loaded in place of the one this call
    // writes.
    std::filesystem::remove(file);
    ASSERT_TRUE(t.sdl().SaveScreenshot(file.string()));
    SDL_Surface* png = IMG_Load(file.string().c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    EXPECT_EQ(png->w, 64);
    EXPECT_EQ(png->h, 32);
    SDL_FreeSurface(png);
    std::filesystem::remove(file);

    // The capture starts after the good screenshot, so the error found can only come from the
    // failing one.
    engine::LogCapture log;
    EXPECT_FALSE(t.sdl().SaveScreenshot("/nonexistent-folder/shot.png"));
    EXPECT_TRUE(log.HasErrors());
}

#endif  // HAVE_SDL_BACKEND
