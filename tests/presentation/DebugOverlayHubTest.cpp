// The hub's finishing step puts the overlay up only when the build configuration enables debug
// tools; a reset of the hub destroys it and the next start-up makes a fresh one.

#include "game/GameArguments.h"
#include "hub/HubTestSupport.h"
#include "hub/KLArguments.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/input/EventSystem.h"
#include "presentation/DebugUiTestSupport.h"
#include "presentation/KLDebugTools.h"

namespace {

// Starts the hub from a small boot scene and checks whether the debug overlay and its event system
// come up. The boot scene's component initialises the hub with the path of the first scene, and a
// marker object in that scene tells that start-up has got there. The build configuration has to be
// set before booting, because it decides whether the overlay is made.
constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";

class TestBoot : public engine::Behaviour {
public:
    void Start() override { kl::KLApp::Initialize(game::MakeGameArguments(FIRST_SCENE)); }
};

class DebugOverlayHubThreads : public hub_test::HubFixture {
protected:
    DebugOverlayHubThreads() {
        // Added before the first scene, so it has index 0, the one that Boot loads.
        engine::SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel",
                                         [] { engine::GameObject::Create("Boot")->AddComponent<TestBoot>(); });
        engine::SceneManager::AddToBuild(FIRST_SCENE, [] { engine::GameObject::Create("FirstSceneMarker"); });
    }

    // From the boot scene until the first scene is there.
    bool Boot() {
        engine::SceneManager::LoadScene(0);
        h().Step();
        // Start-up also uses worker threads, so each round waits for them to go idle before
        // stepping the engine. After 120 rounds the loop gives up and the result is false.
        for (int i = 0; i < 120 && engine::GameObject::Find("FirstSceneMarker") == nullptr; ++i) {
            async::WorkerPool::Shared().WaitIdle();
            h().Step();
        }
        return kl::KLApp::IsInitialized() && engine::GameObject::Find("FirstSceneMarker") != nullptr;
    }
};

TEST_F(DebugOverlayHubThreads, ABuildWithoutDebugToolsMakesNeitherOverlayNorEventSystem) {
    debugui_test::UseConfig({.debugLogs = true, .debugTools = false});
    ASSERT_TRUE(Boot());
    // The empty results mean something only because the boot was asserted first; a start-up that
    // stopped early would have no overlay either.
    EXPECT_EQ(kl::KLDebugTools::Canvas(), nullptr);
    EXPECT_TRUE(engine::FindObjectsOfType<kl::KLDebugUI>(true).empty());
    EXPECT_TRUE(engine::FindObjectsOfType<engine::EventSystem>(true).empty());
}

TEST_F(DebugOverlayHubThreads, DebugToolsPutTheOverlayUpAtTheEndOfStartUpAndAResetRenewsIt) {
    debugui_test::UseConfig({.debugLogs = true, .debugTools = true});
    ASSERT_TRUE(Boot());
    // Turns false when the canvas is destroyed, so the check after the shutdown sees the real
    // destruction and not just a cleared accessor.
    engine::Ref<engine::GameObject> first = kl::KLDebugTools::Canvas();
    ASSERT_TRUE(first);
    EXPECT_NE(kl::KLDebugUI::Instance(), nullptr);
    EXPECT_EQ(engine::FindObjectsOfType<engine::EventSystem>(true).size(), 1u);

    kl::KLApp::Shutdown();
    EXPECT_FALSE(first);
    EXPECT_EQ(kl::KLDebugUI::Instance(), nullptr);
    // A shutdown has to be followed by a launch before the scenes are booted again. The
    // configuration is not repeated: debug tools are still enabled in the second start-up.
    kl::KLApp::LaunchApp();
    ASSERT_TRUE(Boot());
    ASSERT_NE(kl::KLDebugTools::Canvas(), nullptr);
    // Exactly one of each after two start-ups shows that nothing from the first was left beside
    // the new ones.
    EXPECT_EQ(engine::FindObjectsOfType<kl::KLDebugUI>(true).size(), 1u);
    EXPECT_EQ(engine::FindObjectsOfType<engine::EventSystem>(true).size(), 1u);
}

}  // namespace
