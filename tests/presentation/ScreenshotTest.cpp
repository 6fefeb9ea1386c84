// The game's splash and its loading screen between two scenes, drawn by the SDL software
// renderer offscreen and checked pixel by pixel. Set SCREENSHOT_DIR to keep the frames as PNG.

#if HAVE_SDL_BACKEND
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/SplashScreen.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "presentation/KLLoadingScreenManager.h"
#include "presentation/LoadingScreenBase.h"
#include "support/sdl/SdlTestEngine.h"

namespace {

using engine::SdlBackend;
using Pixel = engine::SdlBackend::Pixel;

bool IsAmber(Pixel p) { return p.r > 220 && p.g > 140 && p.g < 220 && p.b < 100; }
bool IsWhite(Pixel p) { return p.r > 230 && p.g > 230 && p.b > 230; }
// The backdrop's blues, from its deep bottom to its lighter top.
bool IsBackdrop(Pixel p) { return p.b > 55 && p.b > p.r + 40 && p.b > p.g + 40 && p.r < 70; }

::testing::AssertionResult Is(bool (*test)(Pixel), const char* what, SdlBackend& sdl, int x, int y) {
    Pixel p = sdl.PixelAt(x, y);
    if (test(p)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                         << "), not " << what;
}
#define EXPECT_PIXEL(test, x, y) EXPECT_TRUE(Is(test, #test, t.sdl(), x, y))

int CountInBand(SdlBackend& sdl, int y0, int y1, bool (*test)(Pixel)) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = 0; x < sdl.width(); ++x) n += test(sdl.PixelAt(x, y)) ? 1 : 0;
    }
    return n;
}

void Keep(SdlBackend& sdl, const char* name) {
    if (const char* dir = std::getenv("SCREENSHOT_DIR")) sdl.SaveScreenshot(std::string(dir) + "/" + name + ".png");
}

class Screenshots : public ::testing::Test {};

// 540 x 960: the reference layout (1080 x 1920) at half size, centred on (270, 480).
TEST_F(Screenshots, TheSplashShowsTheLogoTheNameAndTheStartUpProgress) {
    sdltest::SdlTestEngine t;
    t.Step();
    ASSERT_NE(kl::KLLoadingScreenManager::WaitScreen(0, app::SplashScreen::CreateTemplate()), nullptr);
    kl::KLApp::InitializationProgressEvent().Raise(0.5f);
    t.Step(2);
    Keep(t.sdl(), "splash");

    EXPECT_PIXEL(IsBackdrop, 5, 955);
    EXPECT_PIXEL(IsBackdrop, 535, 5);
    EXPECT_GT(t.sdl().PixelAt(5, 955).b, t.sdl().PixelAt(5, 5).b + 40) << "lighter at the top";

    // The logo: a white star on an amber sticker with a white rim, centred on (270, 610).
    EXPECT_PIXEL(IsWhite, 270, 610);
    EXPECT_PIXEL(IsAmber, 340, 610);
    EXPECT_PIXEL(IsAmber, 200, 560);
    EXPECT_PIXEL(IsBackdrop, 270, 760);
    EXPECT_PIXEL(IsBackdrop, 100, 610);

    // The name in white letters around y = 410, nothing white just below it.
    EXPECT_GT(CountInBand(t.sdl(), 395, 425, IsWhite), 1500);
    EXPECT_EQ(CountInBand(t.sdl(), 330, 360, IsWhite), 0);

    // The bar at y = 290 from x = 110 to 430, filled to the middle.
    EXPECT_PIXEL(IsAmber, 115, 290);
    EXPECT_PIXEL(IsAmber, 265, 290);
    EXPECT_FALSE(IsAmber(t.sdl().PixelAt(280, 290)));
    EXPECT_FALSE(IsAmber(t.sdl().PixelAt(425, 290)));
    EXPECT_GT(t.sdl().PixelAt(425, 290).r, t.sdl().PixelAt(440, 290).r + 20) << "the track shows";

    kl::KLApp::InitializationProgressEvent().Raise(1.f);
    t.Step();
    EXPECT_PIXEL(IsAmber, 425, 290);

    // The subtitle, light and smaller, around y = 250.
    int subtitle = CountInBand(t.sdl(), 240, 260, [](Pixel p) { return p.r > 150 && p.g > 150 && p.b > 190; });
    EXPECT_GT(subtitle, 100);
    EXPECT_LT(subtitle, CountInBand(t.sdl(), 395, 425, IsWhite));
}

// A scene that is one full-screen colour.
void ColourScene(const char* name, engine::Color colour) {
    engine::SceneManager::AddToBuild(std::string("Assets/Scenes/") + name + ".moxel", [name, colour] {
        engine::Canvas* canvas = engine::ui::CreateCanvas(std::string(name) + "Canvas");
        engine::GameObject* fill = engine::ui::CreateElement("Fill", canvas->transform());
        engine::ui::RectOf(fill)->Stretch();
        fill->AddComponent<engine::Image>()->SetColor(colour);
    });
}

bool IsRed(Pixel p) { return p.r > 200 && p.g < 40 && p.b < 40; }
bool IsGreen(Pixel p) { return p.g > 200 && p.r < 40 && p.b < 40; }

TEST_F(Screenshots, ALoadingScreenCoversTheChangeFromOneSceneToTheNext) {
    sdltest::SdlTestEngine t;
    ColourScene("Red", engine::Color(0.9f, 0.05f, 0.05f));
    ColourScene("Green", engine::Color(0.05f, 0.9f, 0.05f));
    engine::SceneManager::SetLoadDuration("Green", 0.5);
    engine::SceneManager::LoadScene("Red");
    t.Step(2);
    Keep(t.sdl(), "before");
    EXPECT_PIXEL(IsRed, 270, 480);
    EXPECT_PIXEL(IsRed, 5, 5);

    kl::LoadingScreenBase* screen =
        kl::KLLoadingScreenManager::LoadScene("Green", app::SplashScreen::CreateLoadingTemplate(), 1.f);
    ASSERT_NE(screen, nullptr);
    t.Step(3, 0.1);
    Keep(t.sdl(), "loading");
    EXPECT_NE(engine::SceneManager::GetSceneByName("Red").handle(), 0) << "the old scene is still there, covered";
    EXPECT_PIXEL(IsBackdrop, 5, 5);
    EXPECT_PIXEL(IsBackdrop, 535, 955);
    EXPECT_PIXEL(IsWhite, 270, 540);  // the logo's star
    EXPECT_PIXEL(IsAmber, 310, 540);
    EXPECT_EQ(CountInBand(t.sdl(), 0, 959, IsRed), 0);
    EXPECT_GT(CountInBand(t.sdl(), 415, 435, [](Pixel p) { return p.r > 150 && p.g > 150 && p.b > 190; }), 100)
        << "the Loading... label";

    for (int i = 0; i < 40 && kl::KLLoadingScreenManager::Registered()->instantiatedScreen() != nullptr; ++i) t.Step(1, 0.1);
    t.Step();
    Keep(t.sdl(), "after");
    EXPECT_EQ(kl::KLLoadingScreenManager::Registered()->instantiatedScreen(), nullptr);
    EXPECT_PIXEL(IsGreen, 270, 540);
    EXPECT_PIXEL(IsGreen, 5, 5);
    EXPECT_EQ(CountInBand(t.sdl(), 0, 959, IsBackdrop), 0);
}

}  // namespace

#endif  // HAVE_SDL_BACKEND
