// The hub's start-up behind the splash: shown by Initialize, kept over the module start-up,
// covering the first scene's load and hidden once that scene is there; again after a reset.

#include "hub/HubTestSupport.h"
#include "hub/KLArguments.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/SceneManager.h"
#include "presentation/KLBackKeyManager.h"
#include "presentation/KLLoadingScreenManager.h"
#include "presentation/ScreensTestSupport.h"

namespace {

using kl::KLLoadingScreenManager;
using screens_test::RecordingTemplate;
using screens_test::ScreenJournal;

ScreenJournal* g_splash = nullptr;
ScreenJournal* g_default = nullptr;

// The boot scene: the loading-screen manager with a default screen, and the component that
// starts the hub with its splash.
class SplashBoot : public engine::Behaviour {
public:
    void Start() override {
        auto arguments = std::make_shared<kl::KLArguments>();
        arguments->GameFirstScene = "Assets/Scenes/First.moxel";
        kl::KLApp::Initialize(arguments, RecordingTemplate("Splash", g_splash));
    }
};

class StartUpSplashThreads : public hub_test::HubFixture {
protected:
    StartUpSplashThreads() {
        g_splash = &splash;
        g_default = &fallback;
        engine::SceneManager::AddToBuild("Assets/Scenes/Boot.moxel", [] {
            engine::GameObject::Create("Boot")->AddComponent<SplashBoot>();
            engine::GameObject::Create("KLLoadingScreenManager")
                ->AddComponent<KLLoadingScreenManager>(RecordingTemplate("Default", g_default));
        });
        engine::SceneManager::AddToBuild("Assets/Scenes/First.moxel", [] { engine::GameObject::Create("FirstMarker"); });
    }
    ~StartUpSplashThreads() override {
        g_splash = nullptr;
        g_default = nullptr;
    }

    void Frame() {
        async::WorkerPool::Shared().WaitIdle();
        h().Step();
    }

    // Frames until the hub has finished, checking that the splash covers every one of them.
    bool StartUpUnderTheSplash() {
        for (int i = 0; i < 120 && !kl::KLApp::IsInitialized(); ++i) {
            Frame();
            if (kl::KLApp::IsStarting() && Shown() == nullptr) {
                ADD_FAILURE() << "nothing covers the start-up at frame " << i;
                return false;
            }
            if (kl::KLApp::IsStarting() && kl::KLBackKeyManager::Instance()->isHandlingBackKey()) {
                ADD_FAILURE() << "the back key is handled during the start-up at frame " << i;
                return false;
            }
        }
        return kl::KLApp::IsInitialized();
    }

    static kl::LoadingScreenBase* Shown() {
        auto* manager = KLLoadingScreenManager::Registered();
        return manager != nullptr ? manager->instantiatedScreen() : nullptr;
    }

    ScreenJournal splash;
    ScreenJournal fallback;
};

TEST_F(StartUpSplashThreads, TheSplashCoversTheStartUpAndTheFirstSceneLoad) {
    engine::SceneManager::LoadScene(0);
    ASSERT_TRUE(StartUpUnderTheSplash());
    EXPECT_EQ(splash.shows, 1);
    EXPECT_NE(Shown(), nullptr) << "the first scene is still on its way";
    for (int i = 0; i < 10 && Shown() != nullptr; ++i) Frame();
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_NE(engine::GameObject::Find("FirstMarker"), nullptr);
    EXPECT_EQ(splash.hides, 1);
    EXPECT_EQ(fallback.shows, 0) << "the splash served the first scene's load";
    Frame();
    EXPECT_EQ(KLLoadingScreenManager::Registered()->runningWaitCount(), 0);
    EXPECT_TRUE(kl::KLBackKeyManager::Instance()->isHandlingBackKey());
    EXPECT_FALSE(log_.Contains("There is no loading template set."));

    // A reset destroys the manager with everything the instance manager keeps; the boot scene
    // brings a new one and the splash again.
    engine::Ref<KLLoadingScreenManager> first = KLLoadingScreenManager::Registered();
    kl::KLApp::Reset();
    EXPECT_FALSE(first);
    ASSERT_TRUE(StartUpUnderTheSplash());
    for (int i = 0; i < 10 && Shown() != nullptr; ++i) Frame();
    EXPECT_EQ(splash.shows, 2);
    EXPECT_EQ(splash.hides, 2);
    EXPECT_NE(engine::GameObject::Find("FirstMarker"), nullptr);
}

}  // namespace
