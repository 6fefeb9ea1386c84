// The rating prompt: its store address, its buttons, the stored choice and the placeholder
// prompt scene.

#include <gtest/gtest.h>

#include "EngagementTestSupport.h"
#include "data/KLPlayerPrefs.h"
#include "engagement/Rating.h"
#include "engagement/RatingPopup.h"
#include "frame/BuildConfig.h"
#include "hub/KLApp.h"
#include "hub/KLAppServices.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/sdk/review/StoreReview.h"

namespace {

using kl::RatingValue;

// Keeps the answers in the order they were given, so a test can check the sequence as well as the
// values.
class RecordingAppAnalytics : public kl::IAppAnalytics {
public:
    void LogInstall(kl::WebRequests::InternetStatus, bool, kl::TimeSpan) override {}
    void LogRating(RatingValue rating) override { ratings.push_back(rating); }
    void LogSessionStart(kl::WebRequests::InternetStatus, bool, kl::TimeSpan) override {}
    std::vector<RatingValue> ratings;
};

class Ratings : public ::testing::Test {
protected:
    // Addresses are recorded instead of opened. The prompt scene registered here holds a single
    // bare object, enough to tell whether it was loaded, and the frame step lets the home scene
    // finish loading before a test shows a prompt.
    Ratings() {
        engine::Application::SetUrlOpener([this](const std::string& address) { opened.push_back(address); });
        engine::SceneManager::AddToBuild("Assets/Scenes/Home.moxel", [] { engine::GameObject::Create("Home"); });
        engine::SceneManager::AddToBuild("Assets/Scenes/Prompt.moxel", [] { engine::GameObject::Create("PromptRoot"); });
        engine::SceneManager::LoadScene("Home");
        h.Step();
        rating = kl::RatingFactory::Create(appAnalytics);
    }

    bool PromptLoaded() { return engine::SceneManager::GetSceneByName("Prompt").isLoaded(); }

    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    std::shared_ptr<RecordingAppAnalytics> appAnalytics = std::make_shared<RecordingAppAnalytics>();
    std::shared_ptr<kl::Rating> rating;
    std::vector<std::string> opened;
};

// Identifiers are escaped before they go into the address: the space becomes %20 and the ampersand
// %26, so neither can change the shape of the link. Platforms without a store get the website.
TEST_F(Ratings, TheStoreAddressFollowsThePlatform) {
    engine::Application::SetIdentifier("com.kelvo.sticker album");
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson({{"iosAppId", "12&34"}})));
    struct Case {
        engine::RuntimePlatform platform;
        const char* address;
    };
    const Case cases[] = {
        {engine::RuntimePlatform::Android, "https://play.google.com/store/apps/details?id=com.kelvo.sticker%20album"},
        {engine::RuntimePlatform::IPhonePlayer, "itms-apps://itunes.apple.com/app/id12%2634"},
        {engine::RuntimePlatform::LinuxPlayer, "https://www.kelvo.example/"},
    };
    for (const Case& c : cases) EXPECT_EQ(kl::RatingFactory::StoreUrlFor(c.platform), c.address);

    // An empty configuration has no App Store id, so the iPhone address falls back to the website
    // and the log says so. The current configuration is static, hence the reset at the end.
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(nlohmann::json::object())));
    EXPECT_EQ(kl::RatingFactory::StoreUrlFor(engine::RuntimePlatform::IPhonePlayer), "https://www.kelvo.example/");
    EXPECT_TRUE(log.Contains("No App Store id"));
    kl::BuildConfig::SetCurrent(nullptr);
}

TEST_F(Ratings, LaterKeepsThePromptNeverAndRateDisableIt) {
    rating->LaterButton();
    rating->ShowRatingPopUp("Prompt");
    h.Step();
    EXPECT_TRUE(PromptLoaded());

    rating->NeverButton();
    // The prompt from the first show is unloaded, so the check below can only see one loaded by
    // the second show.
    engine::SceneManager::UnloadSceneAsync("Prompt");
    h.Step();
    rating->ShowRatingPopUp("Prompt");
    h.Step();
    EXPECT_FALSE(PromptLoaded());
    EXPECT_TRUE(log.Contains("User already rated the app or doesn't want to review the app."));

    // Clears the choice stored by the Never button, so the disabled flag read next must come from
    // the Rate button.
    rating->ClearUserRatingHistory();
    rating->RateButton();
    EXPECT_TRUE(kl::KLPlayerPrefs::Get("kl_rating_disable", false));
    EXPECT_EQ(appAnalytics->ratings, (std::vector<RatingValue>{RatingValue::Later, RatingValue::Never, RatingValue::Rate}));
    EXPECT_EQ(opened, (std::vector<std::string>{rating->StoreUrl()}));
    EXPECT_EQ(sdk::review::StoreReview::CallLog().Last("OpenStorePage")->Argument("address"), rating->StoreUrl());
    EXPECT_FALSE(rating->ShowNativePopUp());
}

// The second call comes before the load has finished and the third after it, so both a pending and
// a loaded prompt must block another one. Each refusal is logged, which makes two.
TEST_F(Ratings, ThePromptIsLoadedOnceAtATime) {
    rating->ShowRatingPopUp("Prompt");
    rating->ShowRatingPopUp("Prompt");
    h.Step();
    rating->ShowRatingPopUp("Prompt");
    h.Step();
    int prompts = 0;
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        if (engine::SceneManager::GetSceneAt(i).name() == "Prompt") ++prompts;
    }
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(log.Count("[Rating] The rating prompt is already shown."), 2);
}

TEST_F(Ratings, ThePlaceholderPromptAnswersThroughTheModule) {
    // The popup finds the rating module through the shared services, so it is registered here and
    // released at the end, before the fixture goes away.
    kl::KLApp::Services().rating = rating;
    engine::EventSystem::Ensure();
    kl::RatingPopup::RegisterScene();
    // Registering again must leave the scene loadable.
    kl::RatingPopup::RegisterScene();
    engine::testing::PointerDriver pointer(h);
    struct Case {
        const char* button;
        RatingValue answer;
    };
    // Later has to come first: Rate disables the prompt, and a following show would load nothing.
    for (const Case& c : {Case{"Later", RatingValue::Later}, Case{"Rate", RatingValue::Rate}}) {
        rating->ShowRatingPopUp(kl::RatingPopup::SCENE_NAME);
        h.Step();
        ASSERT_TRUE(engine::SceneManager::GetSceneByName(kl::RatingPopup::SCENE_NAME).isLoaded()) << c.button;
        auto* popup = engine::GameObject::Find(kl::RatingPopup::SCENE_NAME);
        ASSERT_NE(popup, nullptr);
        pointer.Tap(engine::testing::ScreenPointOf(popup->transform()->Find(std::string("Panel/") + c.button)->gameObject()));
        h.Step(2);
        EXPECT_EQ(appAnalytics->ratings.back(), c.answer) << c.button;
        EXPECT_FALSE(engine::SceneManager::GetSceneByName(kl::RatingPopup::SCENE_NAME).isLoaded()) << c.button;
    }
    // Two buttons were tapped, but only Rate opens the store.
    EXPECT_EQ(opened.size(), 1u);
    kl::KLApp::Services().rating.reset();
}

}  // namespace
