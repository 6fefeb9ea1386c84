// A headless launch of the frame: the ads module starts in its place with the shipped adverts
// configuration and, with no network adapter in this build, holds back no part of the start-up.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "ads/IAds.h"
#include "ads/IDevAds.h"
#include "ads/IInterstitialAds.h"
#include "ads/IRewardedAdRequest.h"
#include "ads/IRewardedAds.h"
#include "frame/BuildConfig.h"
#include "frame/DevTools.h"
#include "game/GameArguments.h"
#include "hub/KLApp.h"
#include "hub/KLAppServices.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace {

constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";

class Boot : public engine::Behaviour {
public:
    void Start() override { kl::KLApp::Initialize(game::MakeGameArguments(FIRST_SCENE)); }
};

TEST(AdsLaunchThreads, TheModuleStartsWithTheShippedConfigurationAndTheStartUpGoesOn) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    // Start-up's studio-server calls (remote values) fail at once, without the network, and the
    // adverts configuration comes from the packaged resource.
    kl::BuildConfig::SetServerAddressOverride("offline:");
    std::ifstream shipped(std::string(PROJECT_ASSETS_DIR) + "/Resources/BuildConfig.json");
    nlohmann::json build = nlohmann::json::parse(shipped);
    build["adsConfigOrigin"] = "Local";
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

    kl::IAds* ads = kl::KLApp::Ads();
    ASSERT_NE(ads, nullptr);
    EXPECT_TRUE(ads->Rewarded() && ads->Interstitial() && ads->Native() && ads->Banner());
    ASSERT_NE(kl::KLApp::Services().devTools, nullptr);
    EXPECT_EQ(kl::KLApp::Services().devTools->Ads(), dynamic_cast<kl::IDevAds*>(ads));
    EXPECT_TRUE(log.Contains("Creating mediators"));
    // No adapters: every configured location is left without networks and never loaded.
    for (const char* location :
         {"HomeScreen~Pack (Rewarded)", "defaultScreen (Rewarded)", "AlbumScreen|HomeScreen (Interstitial)"})
        EXPECT_TRUE(log.Contains(std::string("No network can fill ") + location)) << location;

    // The home screen's interstitial closes at once; the widget's request waits, and a cancel ends it.
    int closed = 0;
    ads->Interstitial()->ShowAd(kl::AdLocation("AlbumScreen|HomeScreen"), [&] { ++closed; });
    EXPECT_EQ(closed, 1);
    int finished = 0;
    auto request = ads->Rewarded()->GetRewardedAdRequest(
        kl::AdLocation("HomeScreen~Pack"), [](const std::shared_ptr<kl::IRewardedObject>&) {}, [] {}, [&] { ++finished; });
    h.Step(30);
    EXPECT_EQ(finished, 0);
    request->Cancel();
    EXPECT_EQ(finished, 1);
}

}  // namespace
