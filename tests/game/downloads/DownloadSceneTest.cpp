// The "Downloads" scene from its bundle, as the player sees it: the progress bar, the error popup
// with its countdown and button, and the move to the HUD with the home scene beside it.

#include "DownloadsTestSupport.h"

#include "content/BundleResources.h"
#include "game/downloads/ContentBuilders.h"
#include "game/downloads/DownloadSceneGraphics.h"
#include "game/downloads/DownloadsScene.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Text.h"

using contenttest::Pump;

namespace {

// Gives a marker instead of failing when the object or its text component is absent. Tests can
// therefore poll a label that comes and goes, and can tell a missing label from an empty one.
std::string TextOf(const char* objectName) {
    engine::GameObject* go = engine::GameObject::Find(objectName);
    auto* text = go ? go->GetComponent<engine::Text>() : nullptr;
    return text ? text->text() : "<none>";
}

// Looks the popup up anew at each call, so no test holds a pointer to one that has since been
// destroyed. The suffix is part of the name of an instance made from a template.
engine::GameObject* Popup() { return engine::GameObject::Find("HttpRequestErrorPopup(Clone)"); }

// Runs the real download scene against the scripted server of the base fixture. Enter starts the
// load, Pump advances frames until a condition holds, and the two probe objects show that the
// scene has handed over.
class DownloadScene : public downloadstest::DownloadsFixture {
protected:
    void SetUp() override {
        downloadstest::DownloadsFixture::SetUp();
        game::RegisterContentBuilders();
        // The HUD and home scenes are the game's: stand-ins that show they were loaded.
        engine::BundleBuilders::RegisterScene("HudScene",
                                              [](const engine::SceneContext&) { engine::GameObject::Create("HudProbe"); });
        engine::BundleBuilders::RegisterScene("HomeScene",
                                              [](const engine::SceneContext&) { engine::GameObject::Create("HomeProbe"); });
        kl::BundleResources::SetRemoteProvider(provider);
        // The first scene keeps the event system across scenes.
        engine::DontDestroyOnLoad(engine::EventSystem::Ensure()->gameObject());
    }
    // As the first scene does.
    void Enter() { entered = kl::BundleResources::LoadScene("downloads-scene", "Downloads", engine::LoadSceneMode::Single); }
    // Both probes are required, since the home scene is loaded beside the HUD and either could
    // arrive without the other.
    bool ReachedHome() {
        return Pump(
            h, [&] { return engine::GameObject::Find("HudProbe") && engine::GameObject::Find("HomeProbe"); }, 900);
    }

    // Held by the fixture so that the request outlives the call to Enter.
    std::shared_ptr<kl::SceneLoadRequest> entered;
};

TEST_F(DownloadScene, ShowsTheFailureCountsDownRetriesAndMovesToTheHud) {
    // No count is given, and the fault no longer applies at the second attempt, which is why the
    // retry gets through. The later-visit test passes -1 to keep its fault in force.
    server.AddFault({.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .status = 500});
    Enter();
    ASSERT_TRUE(Pump(h, [] { return Popup() != nullptr; }));
    EXPECT_EQ(TextOf("ErrorText"), game::DownloadsSceneTexts::SERVER_ERROR);

    // One label a second: 5, 4, 3, 2, 1, then the popup goes as the next attempt starts.
    std::vector<std::string> seen;
    // The condition also does the recording. It runs many times while one label is up, so a text
    // is stored only when it differs from the last one, and the pump ends when the popup is gone.
    ASSERT_TRUE(Pump(
        h,
        [&] {
            const std::string counter = TextOf("RetryCounterText");
            if (Popup() && (seen.empty() || seen.back() != counter)) seen.push_back(counter);
            return Popup() == nullptr;
        },
        400));
    EXPECT_EQ(seen, (std::vector<std::string>{"Trying again in 5 s", "Trying again in 4 s", "Trying again in 3 s",
                                              "Trying again in 2 s", "Trying again in 1 s"}));

    ASSERT_TRUE(ReachedHome());
    EXPECT_EQ(engine::GameObject::Find("DownloadSceneGraphics"), nullptr) << "the HUD replaced the download scene";
    EXPECT_FALSE(kl::BundleResources::Provider().Cache().IsBundleLoaded("downloads-scene")) << "its load was given back";
    for (const auto& page : pages) EXPECT_TRUE(dlc->FetchFromCache(page, "")) << page;
    // One sync over both attempts: the failed first round must not add a second.
    EXPECT_EQ(stickers->syncs, 1);
}

TEST_F(DownloadScene, TheBarFollowsThePacksAndTheButtonRetriesAtOnce) {
    // Only the third pack fails, so the scene stops with the bar partly filled.
    server.AddFault({.pathPrefix = "/dlc/v1/files/google/page-3", .status = 503});
    Enter();
    ASSERT_TRUE(Pump(h, [] { return Popup() != nullptr; }));
    auto* slider = engine::GameObject::Find("ProgressBar")->GetComponent<engine::Slider>();
    ASSERT_NE(slider, nullptr);
    // Two of three is about 0.67. The bounds accept any value above a half and below full, so the
    // test does not depend on the exact weight of a pack.
    EXPECT_GT(slider->value(), 0.5f) << "two of three packs arrived";
    EXPECT_LT(slider->value(), 1.f);

    engine::testing::PointerDriver pointer(h);
    pointer.Tap(engine::testing::ScreenPointOf(engine::GameObject::Find("TryAgainButton")));
    EXPECT_EQ(Popup(), nullptr);
    ASSERT_TRUE(ReachedHome());
    // The countdown starts at 5 s, so waiting for it would alone break this limit on the whole
    // run.
    EXPECT_LT(engine::Time::unscaledTime(), 4.0) << "no countdown was waited for";
    EXPECT_EQ(TextOf("Percent"), "<none>") << "the scene is gone";
}

TEST_F(DownloadScene, ALaterVisitWhoseContentCallsFailGoesOnFromTheCache) {
    Enter();
    ASSERT_TRUE(ReachedHome());
    // As a later launch or the switch-user screen: every content call of the server fails now.
    server.AddFault({.pathPrefix = "/dlc/v1", .count = -1, .status = 503});
    // Drops the events of the first visit, so the counts below belong to the second one only.
    analytics->Clear();
    kl::GameServices::RegisterService<game::IOwnedStickersModel>(stickers);
    Enter();
    // Needed before ReachedHome: the probes of the first visit still exist until the download
    // scene replaces them, and without this wait the check would succeed at once on the old
    // objects.
    ASSERT_TRUE(Pump(h, [] { return engine::GameObject::Find("DownloadSceneGraphics") != nullptr; }));
    ASSERT_TRUE(ReachedHome());
    EXPECT_EQ(Popup(), nullptr) << "no failure to show";
    // One failed metadata call is reported for each page. The assertion also guards the access to
    // the first entry below.
    ASSERT_EQ(analytics->Named("kl_dlc_metadata_download").size(), pages.size());
    EXPECT_EQ(analytics->Named("kl_dlc_metadata_download")[0].Text("error_code"), "503");
    EXPECT_TRUE(analytics->Named("kl_dlc_content_error").empty()) << "every pack came from the device";
}

TEST_F(DownloadScene, WithoutItsPopupTemplateTheSceneStillRetries) {
    // A build whose templates bundle is missing: no popup, but the next attempt still comes.
    const std::filesystem::path packaged = std::filesystem::path(engine::Application::persistentDataPath()) / "packaged";
    // Works on a copy, so that removing the bundle does not damage the packaged assets other tests
    // read.
    std::filesystem::copy(engine::Application::streamingAssetsPath(), packaged, std::filesystem::copy_options::recursive);
    std::filesystem::remove(packaged / "Bundles" / game::DownloadSceneGraphics::TEMPLATES_BUNDLE);
    // Must come before Enter, or the scene would still find its templates in the original folder.
    engine::Application::SetStreamingAssetsPath(packaged.string());
    server.AddFault({.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .status = 500});
    Enter();
    ASSERT_TRUE(ReachedHome());
    // The absence of the popup is logged and the retry goes ahead regardless: the countdown does
    // not depend on there being something to show.
    EXPECT_TRUE(log.Contains("No error popup: its template is missing"));
    EXPECT_EQ(stickers->syncs, 1);
}

}  // namespace
