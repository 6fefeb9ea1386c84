// The game's own screens drawn by the SDL software renderer offscreen in the 540x960 window, and
// checked where their elements lie: the first scene with its status line, the HUD's bars and
// buttons over the home screen, and the settings panel. Set SCREENSHOT_DIR to keep them as PNG.

#if HAVE_SDL_BACKEND
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "content/BundleResources.h"
#include "frame/GameServices.h"
#include "game/GameBuilders.h"
#include "game/GameScenes.h"
#include "game/downloads/ContentBuilders.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/input/EventSystem.h"
#include "presentation/LoadingScreenTemplate.h"
#include "support/sdl/SdlTestEngine.h"

namespace {

using Pixel = engine::SdlBackend::Pixel;

void Keep(engine::SdlBackend& sdl, const char* name) {
    if (const char* dir = std::getenv("SCREENSHOT_DIR")) sdl.SaveScreenshot(std::string(dir) + "/" + name + ".png");
}

int Count(engine::SdlBackend& sdl, int x0, int y0, int x1, int y1, bool (*test)(Pixel)) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) n += test(sdl.PixelAt(x, y)) ? 1 : 0;
    }
    return n;
}

bool Light(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool Dark(Pixel p) { return p.r < 80 && p.g < 80 && p.b < 90; }
bool Orange(Pixel p) { return p.r > 220 && p.g > 110 && p.g < 170 && p.b < 60; }
bool Blue(Pixel p) { return p.b > 190 && p.r < 80 && p.g > 100 && p.g < 160; }
bool Amber(Pixel p) { return p.r > 220 && p.g > 170 && p.b < 90; }

class GameScreens : public ::testing::Test {
protected:
    ~GameScreens() override { kl::GameServices::Clear(); }
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) {
            engine::AssetBundle::WaitForBackgroundWork(std::chrono::seconds(30));
            t.Step(1, dt);
        }
    }
    void Load(const char* bundle, const char* scene, engine::LoadSceneMode mode) {
        auto request = kl::BundleResources::LoadScene(bundle, scene, mode);
        for (int i = 0; i < 60 && !request->IsDone(); ++i) Frames(1);
        ASSERT_TRUE(request->Succeeded()) << scene;
    }

    sdltest::SdlTestEngine t;
};

TEST_F(GameScreens, TheFirstSceneSaysWhenItTriesAgain) {
    game::GameSceneLooks looks;
    looks.splash = kl::LoadingScreenTemplate::Create("Splash", {});
    looks.loadingScreen = looks.splash;
    game::RegisterGameScenes(looks);
    engine::SceneManager::LoadScene(1);  // no sign-in module: it cannot sign in
    Frames(12, 0.1);
    Keep(t.sdl(), "first-scene");
    // The title in white across the middle, the status line below it, light blue on ink.
    EXPECT_GT(Count(t.sdl(), 60, 440, 480, 480, Light), 800);
    EXPECT_GT(Count(t.sdl(), 60, 280, 480, 340, [](Pixel p) { return p.b > 180 && p.r > 150 && p.r < 230; }), 300);
    EXPECT_GT(Count(t.sdl(), 0, 0, 539, 100, Dark), 50000);
}

TEST_F(GameScreens, TheHudFramesTheHomeScreenAndOpensItsSettings) {
    game::RegisterContentBuilders();
    game::RegisterGameBuilders();
    engine::DontDestroyOnLoad(engine::EventSystem::Ensure()->gameObject());
    Load("hud", "HudScene", engine::LoadSceneMode::Single);
    Load("base-scenes-bundle", "HomeScene", engine::LoadSceneMode::Additive);
    Frames(3);
    Keep(t.sdl(), "hud-home");
    engine::SdlBackend& sdl = t.sdl();
    // Top bar (y 905..960) with the amber title; bottom bar (0..55 and the buttons above it).
    EXPECT_GT(Count(sdl, 0, 905, 539, 959, Dark), 15000);
    EXPECT_GT(Count(sdl, 150, 915, 390, 950, Amber), 120);
    // Home (orange) at x 105, Album (blue) at 270, the captions in white under them.
    EXPECT_GT(Count(sdl, 75, 60, 135, 110, Orange), 800);
    EXPECT_GT(Count(sdl, 240, 60, 300, 110, Blue), 800);
    EXPECT_GT(Count(sdl, 60, 5, 480, 30, Light), 300);
    // The home screen between the bars: with no pack on the table, its menu's heading in white.
    EXPECT_GT(Count(sdl, 110, 455, 430, 485, Light), 800);

    t.Click(435, 85);  // Settings
    Frames(2);
    Keep(t.sdl(), "hud-settings");
    // The panel, light, over a dimmed screen; its title in dark ink.
    EXPECT_GT(Count(sdl, 100, 300, 440, 600, Light), 40000);
    EXPECT_GT(Count(sdl, 160, 690, 380, 730, Dark), 300);
    EXPECT_LT(Count(sdl, 75, 60, 135, 110, Orange), 400) << "the bar is dimmed behind the panel";
}

}  // namespace
#endif
