// The download scene drawn by the SDL software renderer offscreen in the 540x960 window, against
// the local server, and checked where its elements lie: the bar part-way while a pack is still on
// its way, and the error popup with its countdown and button. Set SCREENSHOT_DIR to keep the
// pictures as PNG.

#if HAVE_SDL_BACKEND
#include "DownloadsTestSupport.h"

#include <cstdlib>

#include "content/BundleResources.h"
#include "game/downloads/ContentBuilders.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/ui/Slider.h"
#include "support/sdl/SdlTestEngine.h"

namespace {

using Pixel = engine::SdlBackend::Pixel;

int Count(engine::SdlBackend& sdl, int x0, int y0, int x1, int y1, bool (*test)(Pixel)) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) n += test(sdl.PixelAt(x, y)) ? 1 : 0;
    }
    return n;
}

bool Light(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool Amber(Pixel p) { return p.r > 220 && p.g > 160 && p.b < 110; }
bool Dark(Pixel p) { return p.r < 90 && p.g < 90 && p.b < 110; }

class DownloadScreens : public downloadstest::DownloadsWorld<sdltest::SdlTestEngine> {
protected:
    void SetUp() override {
        DownloadsWorld::SetUp();
        game::RegisterContentBuilders();
        engine::BundleBuilders::RegisterScene("HudScene", [](const engine::SceneContext&) {});
        engine::BundleBuilders::RegisterScene("HomeScene", [](const engine::SceneContext&) {});
        kl::BundleResources::SetRemoteProvider(provider);
        engine::DontDestroyOnLoad(engine::EventSystem::Ensure()->gameObject());
    }
    // Frames until the condition holds, waiting for transfers and reads between them.
    bool FramesUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            async::WorkerPool::Shared().WaitIdle();
            engine::AssetBundle::WaitForBackgroundWork(std::chrono::seconds(30));
            if (engine::HttpClient::Shared().InFlightCount() > 0)
                engine::HttpClient::Shared().WaitForCompletion(std::chrono::milliseconds(100));
            h.Step(1, 1.0 / 60);
        }
        return done();
    }
    void Keep(const char* name) {
        if (const char* dir = std::getenv("SCREENSHOT_DIR")) h.sdl().SaveScreenshot(std::string(dir) + "/" + name + ".png");
    }
    float Bar() {
        engine::GameObject* bar = engine::GameObject::Find("ProgressBar");
        return bar ? bar->GetComponent<engine::Slider>()->value() : -1.f;
    }
    void Enter() { entered = kl::BundleResources::LoadScene("downloads-scene", "Downloads", engine::LoadSceneMode::Single); }
    std::shared_ptr<kl::SceneLoadRequest> entered;
};

TEST_F(DownloadScreens, TheBarShowsThePacksThatArrived) {
    // Two pages arrive, the third is held back by the server.
    server.AddFault({.pathPrefix = "/dlc/v1/files/google/page-3", .delayMs = 4000});
    Enter();
    ASSERT_TRUE(FramesUntil([&] { return Bar() > 0.6f; }));
    h.Step(2);
    Keep("downloads-progress");
    engine::SdlBackend& sdl = h.sdl();
    // The title in white above the bar; the bar's fill in amber on its left two thirds only.
    EXPECT_GT(Count(sdl, 80, 515, 460, 555, Light), 1500);
    EXPECT_GT(Count(sdl, 70, 408, 300, 432, Amber), 4000);
    EXPECT_LT(Count(sdl, 360, 408, 470, 432, Amber), 200);
    // The percentage under it.
    EXPECT_GT(Count(sdl, 200, 360, 340, 392, Light), 200);
}

TEST_F(DownloadScreens, ThePopupSaysWhatWentWrongAndWhenItTriesAgain) {
    server.AddFault({.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .status = 500});
    Enter();
    ASSERT_TRUE(FramesUntil([] { return engine::GameObject::Find("HttpRequestErrorPopup(Clone)") != nullptr; }));
    h.Step(2);
    Keep("downloads-error");
    engine::SdlBackend& sdl = h.sdl();
    // The light panel in the middle, the scene dimmed around it.
    EXPECT_GT(Count(sdl, 60, 230, 480, 730, Light), 100000);
    EXPECT_GT(Count(sdl, 0, 0, 30, 959, Dark), 25000);
    // Dark writing on the panel: its title, the message and the countdown.
    EXPECT_GT(Count(sdl, 100, 655, 440, 700, Dark), 400);
    EXPECT_GT(Count(sdl, 80, 520, 460, 600, Dark), 400);
    EXPECT_GT(Count(sdl, 120, 420, 420, 460, [](Pixel p) { return p.r < 140 && p.g < 150 && p.b < 160; }), 300);
}

}  // namespace
#endif
