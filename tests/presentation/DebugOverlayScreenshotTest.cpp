#if HAVE_SDL_BACKEND
// The debug overlay drawn by the SDL software renderer over a plain game screen, and driven
// by SDL mouse events: the bars, the coloured log lines, the build panel, folding the panels and
// the long press that dismisses it. Set KL_SCREENSHOT_DIR to keep the frames as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "presentation/DebugUiTestSupport.h"
#include "presentation/KLDebugTools.h"
#include "support/sdl/SdlTestEngine.h"

namespace {

using engine::SdlBackend;

constexpr int WIDTH = 540;
constexpr int HEIGHT = 960;
// The game under the overlay.
constexpr engine::Color32 GAME{40, 120, 200, 255};

struct Region {
    int x0, y0, x1, y1;  // screen pixels, lower-left origin, end excluded
};

class DebugOverlayScreenshot : public ::testing::Test {
protected:
    DebugOverlayScreenshot() {
        sdl_ = std::make_unique<sdltest::SdlTestEngine>(sdltest::Offscreen(WIDTH, HEIGHT));
        debugui_test::UseConfig();
        kl::BuildInfoUI::SetRemoteValueReader([](const std::string&) { return std::optional<std::string>("remote value"); });

        engine::Canvas* game = engine::ui::CreateCanvas("Game", 0);
        engine::GameObject* background = engine::ui::CreateElement("Background", game->transform());
        engine::ui::RectOf(background)->Stretch();
        background->AddComponent<engine::Image>()->SetColor(engine::Color::FromColor32(GAME));

        kl::KLDebugTools::InstantiateKLCanvas(kl::KLApp::InstanceManager());
        sdl_->Step();
        kl::KLDebug::ClearLogHistory();
        engine::Log::Info("an information line");
        engine::Log::Warning("a warning line");
        engine::Log::Error("an error line");
        sdl_->Step(3);
        Click("TopBar/HideButton");  // the shipped layout starts with the panels folded
    }
    SdlBackend& backend() { return sdl_->sdl(); }

    int Count(Region r, const std::function<bool(SdlBackend::Pixel)>& test) {
        int n = 0;
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) n += test(backend().PixelAt(x, y)) ? 1 : 0;
        }
        return n;
    }

    static bool Near(SdlBackend::Pixel p, int r, int g, int b, int tolerance = 8) {
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
    }

    engine::Vector2 CentreOf(const char* path) {
        engine::Transform* t = kl::KLDebugTools::Canvas()->transform()->Find(path);
        return engine::testing::ScreenPointOf(t ? t->gameObject() : nullptr);
    }

    void Click(const char* path) {
        engine::Vector2 at = CentreOf(path);
        sdl_->Click(at.x, at.y);
        sdl_->Step();
    }

    void Keep(const char* name) {
        const char* folder = std::getenv("KL_SCREENSHOT_DIR");
        if (folder != nullptr) backend().SaveScreenshot((std::filesystem::path(folder) / name).string());
    }

    // Reference units are halved on this screen: the bar is 48 px, the meter 26 px, and the
    // panels reach down to 45 % of the height.
    static constexpr Region BAR{0, HEIGHT - 48, WIDTH, HEIGHT};
    static constexpr Region PANELS{0, 528, WIDTH, HEIGHT - 74};
    static constexpr Region NEWEST_LINES{0, HEIGHT - 74 - 60, WIDTH, HEIGHT - 74};
    static constexpr Region BELOW{0, 100, WIDTH, 500};

    static bool Red(SdlBackend::Pixel p) { return p.r > 170 && p.g < 90 && p.b < 90; }
    static bool Orange(SdlBackend::Pixel p) { return p.r > 200 && p.g > 110 && p.g < 190 && p.b < 70; }
    static bool Bright(SdlBackend::Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }

    std::unique_ptr<sdltest::SdlTestEngine> sdl_;
};

TEST_F(DebugOverlayScreenshot, DrawsItsBarsAndTheColouredLogOverTheGame) {
    Keep("debug-overlay-logs.png");
    // The game shows below the panels; the panels darken it; the bar is nearly opaque.
    EXPECT_TRUE(Near(backend().PixelAt(270, 300), GAME.r, GAME.g, GAME.b));
    EXPECT_TRUE(Near(backend().PixelAt(WIDTH - 4, 540), GAME.r * 3 / 10, GAME.g * 3 / 10, GAME.b * 3 / 10, 10));
    EXPECT_TRUE(Near(backend().PixelAt(WIDTH - 4, HEIGHT - 2), 18, 33, 47, 10));
    // The debug button's red, at its left edge (its label is in the middle).
    engine::Vector2 debug = CentreOf("TopBar/DebugButton");
    EXPECT_TRUE(Near(backend().PixelAt(8, static_cast<int>(debug.y)), 176, 58, 46, 10));
    // Labels: button texts in the bar, the frame rate, the build label along the bottom.
    EXPECT_GT(Count(BAR, Bright), 100);
    EXPECT_GT(Count({0, HEIGHT - 74, WIDTH, HEIGHT - 48}, Bright), 30);
    // (half-transparent white: light over the game's blue)
    EXPECT_GT(Count({0, 0, WIDTH, 30}, [](SdlBackend::Pixel p) { return p.r > 120 && p.g > 170; }), 30);
    // The newest entries on top, in their colours: the error first, then the warning.
    EXPECT_GT(Count(NEWEST_LINES, Red), 20);
    EXPECT_GT(Count(NEWEST_LINES, Orange), 20);
    EXPECT_EQ(Count(BELOW, Red), 0);
    // Folded, the coloured lines go with their panel.
    Click("TopBar/HideButton");
    EXPECT_EQ(Count(NEWEST_LINES, Red), 0);
    EXPECT_EQ(Count(NEWEST_LINES, Orange), 0);
}

TEST_F(DebugOverlayScreenshot, TheBuildTabReplacesTheLogAndHideUncoversTheGame) {
    Click("TopBar/BuildButton");
    Keep("debug-overlay-build.png");
    EXPECT_EQ(Count(PANELS, Red), 0);
    EXPECT_GT(Count(NEWEST_LINES, Bright), 30);  // "TestBuildConfig (BuildConfig)"

    Click("TopBar/HideButton");
    Keep("debug-overlay-hidden.png");
    EXPECT_TRUE(Near(backend().PixelAt(WIDTH - 4, 540), GAME.r, GAME.g, GAME.b));
    EXPECT_EQ(Count(PANELS, Bright), 0);
    // The toggle shows that it is on.
    engine::Vector2 hide = CentreOf("TopBar/HideButton");
    EXPECT_TRUE(Near(backend().PixelAt(static_cast<int>(hide.x) - 24, static_cast<int>(hide.y) + 16), 214, 137, 16, 12));
}

TEST_F(DebugOverlayScreenshot, ALongPressWithTheMouseTakesItAway) {
    engine::Vector2 at = CentreOf("TopBar/DebugButton");
    sdl_->PushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
    sdl_->Step();
    sdl_->Step(25, 0.1);
    sdl_->PushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
    sdl_->Step(2);
    Keep("debug-overlay-dismissed.png");
    EXPECT_EQ(kl::KLDebugUI::Instance(), nullptr);
    EXPECT_TRUE(Near(backend().PixelAt(WIDTH - 4, HEIGHT - 2), GAME.r, GAME.g, GAME.b));
    EXPECT_TRUE(Near(backend().PixelAt(WIDTH - 4, 540), GAME.r, GAME.g, GAME.b));
}

}  // namespace

#endif  // HAVE_SDL_BACKEND
