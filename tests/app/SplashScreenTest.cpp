/*
 * Builds the splash and loading templates once without the packaged art and once with it, and
 * compares their pictures, colours and log lines. Each pass has its own engine and log capture.
 * The packaged-files path has to be set before the templates are created, because the art is
 * looked for from there on; the bundle must be unloaded again by the time both exist.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/SplashScreen.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/ui/Image.h"

namespace {

// Gives null both for a missing child and for a child without an Image, so a null result doesn't
// tell the two apart.
engine::Image* ImageOf(engine::GameObject* root, const char* child) {
    engine::Transform* t = root->transform()->Find(child);
    return t != nullptr ? t->gameObject()->GetComponent<engine::Image>() : nullptr;
}

}  // namespace

// The splash's art is the build's (bundle "splash"); a launch only loads it, and without it the
// splash still shows its colours and texts.
TEST(SplashScreen, ArtComesFromThePackagedFilesAndItsLackCostsOnlyTheArt) {
    // The pass without art runs first. GTEST_SKIP leaves the whole test, so in the other order a
    // build without art would skip this pass as well.
    for (const bool packaged : {false, true}) {
        SCOPED_TRACE(packaged ? "packaged" : "missing");
        engine::testing::HeadlessEngine h;
        engine::LogCapture log;
        if (!packaged) {
            std::filesystem::create_directories(h.dataFolder() / "empty");
            engine::Application::SetStreamingAssetsPath((h.dataFolder() / "empty").string());
        } else if (!std::filesystem::exists(engine::AssetBundle::PackagedPath(app::SplashScreen::ART_BUNDLE))) {
            GTEST_SKIP() << "this build packages no generated art";
        }
        engine::GameObject* splash = engine::Instantiate(*app::SplashScreen::CreateTemplate());
        engine::GameObject* loading = engine::Instantiate(*app::SplashScreen::CreateLoadingTemplate());
        ASSERT_NE(splash, nullptr);
        ASSERT_NE(loading, nullptr);
        engine::Image* backdrop = ImageOf(splash, "Background");
        ASSERT_NE(backdrop, nullptr);
        EXPECT_NE(splash->transform()->Find("Label"), nullptr);
        EXPECT_EQ(engine::AssetBundle::FindLoaded(app::SplashScreen::ART_BUNDLE), nullptr) << "let go once read";
        if (packaged) {
            ASSERT_NE(backdrop->sprite(), nullptr);
            EXPECT_EQ(backdrop->sprite()->texture()->height(), 64);
            // White belongs to the pass with a picture; without one the backdrop has to carry its
            // own blue.
            EXPECT_EQ(backdrop->color(), engine::Color::white());
            ASSERT_NE(ImageOf(splash, "Image"), nullptr);
            EXPECT_EQ(ImageOf(splash, "Image")->sprite()->texture()->width(), 512);
            ASSERT_NE(ImageOf(loading, "Image"), nullptr);
            EXPECT_EQ(ImageOf(loading, "Image")->sprite()->texture()->width(), 256);
            EXPECT_FALSE(log.Contains("[SplashScreen]"));
        } else {
            EXPECT_EQ(backdrop->sprite(), nullptr);
            EXPECT_EQ(backdrop->color(), engine::Color(0.059f, 0.075f, 0.259f, 1)) << "the backdrop's deeper blue";
            EXPECT_EQ(ImageOf(splash, "Image"), nullptr);
            EXPECT_TRUE(log.Contains("[SplashScreen] the bundle \"splash\" is not in the packaged files: no splash art"));
        }
    }
}
