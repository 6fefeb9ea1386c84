// A headless launch of the frame with the shipped adverts configuration: the ads module starts
// in its place, the network adapters come up over the SDK stand-ins with the played game's
// scripts, and the home screen's rewarded advert at "HomeScreen~Pack" becomes ready and shows as
// a full-screen placeholder that the player watches to the reward, or closes before the end and
// gets none. The test builds (Dummy origin) show their own popup the same way.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "ads/IAds.h"
#include "ads/IDevAds.h"
#include "ads/IInterstitialAds.h"
#include "ads/IRewardedAdRequest.h"
#include "ads/IRewardedAds.h"
#include "ads/IRewardedObject.h"
#include "ads/KLDummyAd.h"
#include "frame/BuildConfig.h"
#include "frame/DevTools.h"
#include "game/GameArguments.h"
#include "hub/KLApp.h"
#include "hub/KLAppServices.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Text.h"
#include "platform/sdk/adverts/AdPlaceholder.h"

namespace {

using sdk::adverts::AdPlaceholder;

constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";
constexpr double DT = 0.1;

class Boot : public engine::Behaviour {
public:
    void Start() override { kl::KLApp::Initialize(game::MakeGameArguments(FIRST_SCENE)); }
};

struct LaunchCase {
    const char* name;
    const char* origin;
    // The advert's close button and countdown label while it is on screen, else null.
    std::function<engine::GameObject*()> closeButton;
    std::function<std::string()> countdown;
};

engine::GameObject* Child(engine::GameObject* root, const std::string& name) {
    if (root == nullptr) return nullptr;
    for (auto* t : root->GetComponentsInChildren<engine::Transform>(true))
        if (t->gameObject()->name() == name) return t->gameObject();
    return nullptr;
}

engine::GameObject* VisibleDummyPopup() {
    auto* popup = engine::FindObjectOfType<kl::KLDummyAd>();
    return popup != nullptr && popup->IsShowing() ? popup->gameObject() : nullptr;
}

class AdsLaunchThreads : public ::testing::TestWithParam<LaunchCase> {
protected:
    void Launch() {
        kl::BuildConfig::SetServerAddressOverride("offline:");
        std::ifstream shipped(std::string(PROJECT_ASSETS_DIR) + "/Resources/BuildConfig.json");
        nlohmann::json build = nlohmann::json::parse(shipped);
        // The shipped document from the resources, as the played game gets it from the server.
        build["adsConfigOrigin"] = GetParam().origin;
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(build)));
        engine::SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel",
                                         [] { engine::GameObject::Create("Boot")->AddComponent<Boot>(); });
        engine::SceneManager::AddToBuild(FIRST_SCENE, [] { engine::GameObject::Create("FirstScene"); });
        engine::SceneManager::LoadScene(0);
        for (int frame = 0; frame < 120 && !kl::KLApp::IsInitialized(); ++frame) {
            async::WorkerPool::Shared().WaitIdle();
            h.Step();
        }
        ASSERT_TRUE(kl::KLApp::IsInitialized());
    }

    // Asks for the home screen's advert and waits for it to be ready.
    std::shared_ptr<kl::IRewardedObject> ReadyAdvert() {
        std::shared_ptr<kl::IRewardedObject> ready;
        request = kl::KLApp::Ads()->Rewarded()->GetRewardedAdRequest(
            kl::AdLocation("HomeScreen~Pack"), [&](const std::shared_ptr<kl::IRewardedObject>& ad) { ready = ad; }, [] {}, [] {});
        h.RunUntil([&] { return ready != nullptr; }, 1200, DT);
        return ready;
    }

    engine::testing::HeadlessEngine h;
    engine::testing::PointerDriver pointer{h};
    engine::LogCapture log;
    std::shared_ptr<kl::IRewardedAdRequest> request;
};

TEST_P(AdsLaunchThreads, TheRewardedAdvertShowsAsAPlaceholderThatIsWatchedForTheRewardOrClosedForNone) {
    const LaunchCase& c = GetParam();
    Launch();
    kl::IAds* ads = kl::KLApp::Ads();
    ASSERT_NE(ads, nullptr);
    ASSERT_TRUE(ads->Rewarded() && ads->Interstitial() && ads->Native() && ads->Banner());
    EXPECT_EQ(kl::KLApp::Services().devTools->Ads(), dynamic_cast<kl::IDevAds*>(ads));

    // Watched to the end, then closed: the reward.
    auto advert = ReadyAdvert();
    ASSERT_NE(advert, nullptr) << "no advert became ready";
    std::optional<bool> watched;
    advert->ShowAd([&](bool rewarded) { watched = rewarded; });
    h.Step(3, DT);
    ASSERT_NE(c.closeButton(), nullptr) << "no advert on screen";
    const std::string atStart = c.countdown();
    h.Step(60, DT);
    EXPECT_NE(c.countdown(), atStart);
    ASSERT_NE(c.closeButton(), nullptr) << "the advert closed by itself";
    EXPECT_FALSE(watched.has_value());
    pointer.Tap(engine::testing::ScreenPointOf(c.closeButton()));
    h.Step(30, DT);
    EXPECT_EQ(c.closeButton(), nullptr);
    EXPECT_EQ(watched, std::optional<bool>(true));

    // Closed at once: no reward.
    advert = ReadyAdvert();
    ASSERT_NE(advert, nullptr) << "no second advert became ready";
    std::optional<bool> second;
    advert->ShowAd([&](bool rewarded) { second = rewarded; });
    h.Step(3, DT);
    ASSERT_NE(c.closeButton(), nullptr);
    pointer.Tap(engine::testing::ScreenPointOf(c.closeButton()));
    h.Step(40, DT);
    EXPECT_EQ(second, std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(
    Builds, AdsLaunchThreads,
    ::testing::Values(LaunchCase{"PlayedGame", "Local",
                                 [] { return Child(AdPlaceholder::Current(), AdPlaceholder::CLOSE_BUTTON); },
                                 [] {
                                     auto* label = Child(AdPlaceholder::Current(), AdPlaceholder::COUNTDOWN_LABEL);
                                     return label ? label->GetComponent<engine::Text>()->text() : std::string();
                                 }},
                      LaunchCase{"TestBuild", "Dummy",
                                 [] { return Child(VisibleDummyPopup(), kl::KLDummyAdTemplate::CLOSE_BUTTON); },
                                 [] {
                                     auto* label = Child(VisibleDummyPopup(), "TimeRemaining");
                                     return label ? label->GetComponent<engine::Text>()->text() : std::string();
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
