// The boot component and the first scene: the game's arguments, the nine services, the two
// overlays, and the sign-in and scene-load retries with their back-off, frame by frame.

#include <gtest/gtest.h>

#include "accounts/IKLLogin.h"
#include "accounts/LoginTestSupport.h"
#include "content/BundleResources.h"
#include "data/IFixturesProvider.h"
#include "frame/GameServices.h"
#include "frame/KLInstanceManager.h"
#include "frame/SignalDispatcher.h"
#include "game/GameBuilders.h"
#include "game/boot/GameInitialization.h"
#include "game/boot/KLInitialization.h"
#include "game/boot/LoadingIndicator.h"
#include "game/boot/OverlayTemplates.h"
#include "game/boot/TouchLocker.h"
#include "game/downloads/ContentBuilders.h"
#include "game/downloads/IRemoteDLCProvider.h"
#include "game/inventory/DataMigrationMethods.h"
#include "game/inventory/GameDatabase.h"
#include "game/inventory/GameSaveInformation.h"
#include "game/inventory/IOwnedPacksModel.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "game/login/AudioGameProvider.h"
#include "game/login/FacebookClient.h"
#include "game/premium/IRewardedAdController.h"
#include "game/server/IGameServerClient.h"
#include "hub/KLApp.h"
#include "hub/KLArguments.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/bundles/BundleTestSupport.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"

namespace {

using engine::testing::HeadlessEngine;
using game::GameInitialization;

TEST(BootArguments, TheGameHandsItsOwnCollaborators) {
    auto arguments = game::KLInitialization::MakeArguments();
    EXPECT_EQ(arguments->GameFirstScene, "Assets/Scenes/Initialization/GameInitialization.moxel");
    // The cast looks behind the interface pointer: it gives null when MakeArguments put another
    // class there, so each check pins the concrete type and not just that something was set.
    EXPECT_NE(dynamic_cast<game::DataMigrationMethods*>(arguments->GameFixturesProvider.get()), nullptr);
    EXPECT_NE(dynamic_cast<game::GameSaveInformation*>(arguments->GameSaveManager.get()), nullptr);
    auto* audio = dynamic_cast<game::AudioGameProvider*>(arguments->PlayerAudioConfigProvider.get());
    // An assertion and not an expectation, because the two lines below dereference the pointer.
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->IsSoundFXEnabled());
    EXPECT_FALSE(audio->IsMusicEnabled());
}

// The table holds the wait just used and the wait that must follow it. Doubling 8 gives 16, but
// doubling 16 would give 32 and is cut to 30, and 30 then stays at 30 instead of growing to 60.
TEST(BootRetries, BackOffDoublesUpToThirtySeconds) {
    const std::pair<double, double> cases[] = {{1, 2}, {2, 4}, {8, 16}, {16, 30}, {30, 30}};
    for (auto [now, next] : cases) EXPECT_EQ(GameInitialization::NextRetrySeconds(now), next);
}

// Shared by the overlay tests. The engine is declared before the log capture, so it is built first
// and destroyed last.
class Overlays : public ::testing::Test {
protected:
    HeadlessEngine h;
    engine::LogCapture log;
};

TEST_F(Overlays, NotCountedKeptAcrossScenesAndGoneWithAReset) {
    game::LoadingIndicator indicator(engine::Prefab::Create("LoadingCanvas", &game::OverlayTemplates::BuildLoadingCanvas));
    engine::GameObject* object = indicator.overlay().Object();
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(indicator.IsShown());
    indicator.Show();
    // Shown twice and hidden once. If the calls were counted, one would be left over and the
    // overlay would still be up; the check after Hide expects it gone, so a single Hide undoes any
    // number of Shows.
    indicator.Show();
    indicator.Hide();
    EXPECT_FALSE(indicator.IsShown());

    engine::SceneManager::AddToBuild("Other", [] { engine::GameObject::Create("Thing"); });
    indicator.Show();
    engine::SceneManager::LoadScene("Other");
    // The frames let the scene change happen before the check, which then speaks about the overlay
    // in the new scene.
    h.Step(2);
    EXPECT_TRUE(indicator.IsShown());

    // A restart of the frame destroys what the instance manager keeps: no overlay survives it.
    kl::KLApp::InstanceManager().DestroyAll();
    h.Step();
    // Asks the overlay for its object again. The raw pointer taken at the start still holds the
    // old address and must not be used once the object is destroyed.
    EXPECT_EQ(indicator.overlay().Object(), nullptr);
    indicator.Show();  // does nothing, fails nothing
}

TEST_F(Overlays, TheTouchLockTakesEveryTouchUntilReleased) {
    engine::testing::PointerDriver pointer(h);
    engine::EventSystem::Ensure();
    engine::Canvas* canvas = engine::ui::CreateCanvas("Game", 0);
    engine::GameObject* go = engine::ui::CreateElement("Button", canvas->transform());
    // Gives the button a real area, so that a tap at its screen point has something to hit.
    engine::ui::RectOf(go)->SetSizeDelta({200, 100});
    go->AddComponent<engine::Image>();
    auto* button = go->AddComponent<engine::Button>();
    int clicks = 0;
    button->onClick().AddListener([&] { ++clicks; });
    game::TouchLocker touch(engine::Prefab::Create("TouchLockCanvas", &game::OverlayTemplates::BuildTouchLockCanvas));
    h.Step();

    touch.LockTouch();
    // Locked twice but released only once below: like the loading overlay, the lock does not count
    // its callers, so one release is enough.
    touch.LockTouch();
    EXPECT_TRUE(touch.IsLocked());
    // A frame passes between a change of the lock and the tap, here and after the release, so the
    // tap meets the canvases in their new state.
    h.Step();
    pointer.Tap(engine::testing::ScreenPointOf(go));
    EXPECT_EQ(clicks, 0);
    touch.ReleaseTouch();
    EXPECT_FALSE(touch.IsLocked());
    h.Step();
    pointer.Tap(engine::testing::ScreenPointOf(go));
    // Exactly one click after two taps. A first tap that was only held back by the lock and
    // delivered after the release would make this 2, so it has to be dropped for good.
    EXPECT_EQ(clicks, 1);
}

TEST_F(Overlays, AMissingTemplateGivesAnOverlayThatDoesNothing) {
    // A null template is a permitted argument: the locker is built without an overlay and its
    // calls must have no effect.
    game::TouchLocker touch(nullptr);
    touch.LockTouch();
    // IsLocked reports whether the overlay is really up, not whether LockTouch was called, so
    // without a template it stays false.
    EXPECT_FALSE(touch.IsLocked());
    EXPECT_EQ(kl::BundleResources::LoadAsset<engine::Prefab>("touch-lock", "NoSuchCanvas"), nullptr);
    EXPECT_EQ(game::BundleOverlay::LoadTemplate("touch-lock", "NoSuchCanvas"), nullptr);
    // Checked after both loads, so it shows that the missing asset was reported but not which of
    // the two calls wrote the message.
    EXPECT_TRUE(log.Contains("Could not load \"NoSuchCanvas\" from \"touch-lock\""));
}

// The first scene over a scripted sign-in; "Downloads" is a stand-in scene built from the
// packaged "downloads-scene" bundle.
class FirstScene : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the engine and the fake sign-in
    // already exist here. The sign-in is installed before a scene can load and ask for it.
    FirstScene() {
        kl::KLApp::Services().auth = auth;
        game::RegisterContentBuilders();
        game::RegisterGameBuilders();
        // Comes after the game's own builders, because a later registration under the same name
        // takes the place of an earlier one; two tests below rely on that to swap this scene for
        // one that fails.
        engine::BundleBuilders::RegisterScene("Downloads", [this](const engine::SceneContext&) {
            ++downloadsBuilt;
            engine::GameObject::Create("DownloadsProbe");
        });
        // The builder runs at each load of the scene and not here, so a test that loads the scene
        // twice gets a fresh component and label, and status then points to the newest label.
        engine::SceneManager::AddToBuild("First", [this] {
            auto* init = engine::GameObject::Create("GameInitialization")->AddComponent<GameInitialization>();
            // The label is assigned after AddComponent has returned, so code that runs inside that
            // call cannot use it yet.
            init->statusLabel = engine::ui::CreateElement("Status")->AddComponent<engine::Text>("");
            status = init->statusLabel;
        });
    }
    // The registry is static and would carry this test's services into the next one. The body runs
    // before the members are destroyed, so the registry is emptied while the engine still exists.
    ~FirstScene() override { kl::GameServices::Clear(); }

    void LoadFirstScene() {
        engine::SceneManager::LoadScene("First");
        h.Step();
    }
    // Frames of real time: the retries wait unscaled seconds; bundle reads finish between frames.
    void Seconds(double s) {
        // Ten frames of 0.1 s make one second, so 1.5 gives 15 frames. The cast drops whatever is
        // left below a tenth of a second.
        for (int i = 0; i < static_cast<int>(s * 10); ++i) {
            // Bundle work runs on real time while the frames run on simulated time. Waiting here
            // before each step keeps a slow disk from using up simulated seconds that the back-off
            // checks count.
            engine::AssetBundle::WaitForBackgroundWork(std::chrono::seconds(30));
            h.Step(1, 0.1);
        }
    }
    bool Until(const std::function<bool()>& condition) { return bundletest::StepUntil(h, condition, 60); }

    // Declared first, therefore destroyed last: the label reference, the fake sign-in and the log
    // capture all go while the engine is still there.
    HeadlessEngine h;
    engine::LogCapture log;
    std::shared_ptr<logintest::FakeAuth> auth = std::make_shared<logintest::FakeAuth>();
    int downloadsBuilt = 0;
    engine::Ref<engine::Text> status;
};

TEST_F(FirstScene, RegistersTheNineServicesAndTheDatabaseObject) {
    // With this flag the start goes on without an installation call. Left unset, as in the retry
    // test, the first frame leaves one call waiting for an answer.
    auth->anonymous = true;
    LoadFirstScene();
    using kl::GameServices;
    EXPECT_TRUE(GameServices::GetService<kl::ISignalDispatcher>());
    EXPECT_TRUE(GameServices::GetService<game::FacebookClient>());
    EXPECT_TRUE(GameServices::GetService<game::IGameServerClient>());
    EXPECT_TRUE(GameServices::GetService<game::IOwnedStickersModel>());
    EXPECT_TRUE(GameServices::GetService<game::IOwnedPacksModel>());
    EXPECT_TRUE(GameServices::GetService<game::IRemoteDLCProvider>());
    EXPECT_TRUE(GameServices::GetService<game::IRewardedAdController>());
    EXPECT_TRUE(GameServices::GetService<game::ITouchLocker>());
    EXPECT_TRUE(GameServices::GetService<game::ILoadingIndicator>());
    engine::GameObject* database = engine::GameObject::Find("Database");
    ASSERT_NE(database, nullptr);
    EXPECT_NE(database->GetComponent<game::GameDatabase>(), nullptr);
    // The remote packs of the game's own list.
    EXPECT_FALSE(GameServices::GetService<game::IRemoteDLCProvider>()->GetAllRemoteBundles().empty());
    // Covers the start up to this point only; the load of Downloads is awaited afterwards.
    EXPECT_FALSE(log.HasErrors());
    EXPECT_TRUE(Until([&] { return downloadsBuilt == 1; }));
}

TEST_F(FirstScene, ASignedInPlayerGoesStraightToDownloads) {
    auth->anonymous = true;
    LoadFirstScene();
    ASSERT_TRUE(Until([&] { return downloadsBuilt == 1; }));
    EXPECT_TRUE(auth->installationCalls.empty());
    EXPECT_EQ(engine::GameObject::Find("GameInitialization"), nullptr);  // replaced (single mode)
    EXPECT_NE(engine::GameObject::Find("Database"), nullptr);            // kept
    EXPECT_NE(engine::EventSystem::current(), nullptr);
}

TEST_F(FirstScene, FailedSignInsAreRetriedWithBackOffAndShown) {
    LoadFirstScene();
    // Must hold before the loop, since back() on an empty list is undefined behaviour.
    ASSERT_EQ(auth->installationCalls.size(), 1u);
    // Three failures, on a worker thread as the identity service answers.
    for (int failure = 0; failure < 3; ++failure) {
        // All three passes reject the same call, because the second one is made only after the 1 s
        // wait. The log count of 1 below shows that repeated answers to one call neither count as
        // new failures nor lengthen the wait.
        logintest::RejectFromWorker(auth->installationCalls.back(), "Couldn't connect to server");
        h.Step(2);
    }
    // The waits so far: 1 s after the first failure, 2 s after the second.
    EXPECT_EQ(log.Count("[GameInitialization] Anonymous login failed!"), 1);
    // Eleven frames, just past the first wait of 1 s, so the second attempt must have been made.
    Seconds(1.1);
    ASSERT_EQ(auth->installationCalls.size(), 2u);
    logintest::RejectFromWorker(auth->installationCalls.back(), "Couldn't connect to server");
    h.Step(2);
    EXPECT_NE(status->text().find("No connection"), std::string::npos);
    // The label names the wait that is now starting: the first was 1 s, so after the second
    // failure it is 2 s.
    EXPECT_NE(status->text().find("2 s"), std::string::npos);
    Seconds(1.5);
    EXPECT_EQ(auth->installationCalls.size(), 2u);  // not before 2 s
    // Together with the 1.5 s above this makes 2.2 s, past the 2 s wait. The two checks enclose
    // the moment of the retry from both sides.
    Seconds(0.7);
    ASSERT_EQ(auth->installationCalls.size(), 3u);
    logintest::ResolveFromWorker(auth->installationCalls.back());
    ASSERT_TRUE(Until([&] { return downloadsBuilt == 1; }));
    // Two attempts were rejected and the third was resolved, so the message must not appear a
    // third time.
    EXPECT_EQ(log.Count("[GameInitialization] Anonymous login failed!"), 2);
}

TEST_F(FirstScene, AFailedSceneLoadIsRetriedWithoutSigningInAgain) {
    auth->anonymous = true;
    // An empty builder replaces the one from the fixture. It must be in place before the first
    // scene loads, or the first attempt would succeed.
    engine::BundleBuilders::RegisterScene("Downloads", {});  // the bundle's scene cannot be built
    LoadFirstScene();
    ASSERT_TRUE(Until([&] { return log.Contains("Loading the scene \"Downloads\" failed"); }));
    EXPECT_EQ(downloadsBuilt, 0);
    // Put back only after the failure was logged, so that the retry finds a scene it can build.
    // The count then comes from the second attempt alone.
    engine::BundleBuilders::RegisterScene("Downloads", [this](const engine::SceneContext&) { ++downloadsBuilt; });
    Seconds(1.5);
    ASSERT_TRUE(Until([&] { return downloadsBuilt == 1; }));
    EXPECT_TRUE(auth->installationCalls.empty());
}

TEST_F(FirstScene, ARestartRegistersNewServicesAndTheOldClientHearsNothing) {
    auth->anonymous = true;
    // A login module that does nothing itself. It owns the two events and hands them out by
    // reference, so whoever subscribes is counted on this object and the test can read the number.
    struct CountingLogin : kl::IKLLogin {
        std::shared_ptr<const kl::KLLoginUser> LoggedUser() const override { return nullptr; }
        kl::KLLoginEvent& OnLogin() override { return onLogin; }
        kl::KLLoginEvent& OnLogout() override { return onLogout; }
        void Login(kl::IKLLoginResult, kl::Providers) override {}
        void Logout(kl::IKLLoginResult, kl::Providers) override {}
        bool IsLoggedIntoSocial() override { return false; }
        kl::KLLoginEvent onLogin, onLogout;
    };
    auto loginModule = std::make_shared<CountingLogin>();
    // Has to be installed before the scene loads, because the server client subscribes during the
    // start.
    kl::KLApp::Services().login = loginModule;
    engine::BundleBuilders::RegisterScene("Downloads", {});  // stay on the first scene
    LoadFirstScene();
    // Remembered so that the client of the second start can be told from this one.
    auto first = kl::GameServices::GetService<game::IGameServerClient>();
    EXPECT_EQ(loginModule->onLogin.SubscriberCount(), 1u);

    kl::KLApp::InstanceManager().DestroyAll();
    LoadFirstScene();
    EXPECT_NE(kl::GameServices::GetService<game::IGameServerClient>(), first);
    // Still one after two starts: the old client has let go and the new one has subscribed. A
    // subscription left behind would make it 2, a new client that failed to subscribe would make
    // it 0.
    EXPECT_EQ(loginModule->onLogin.SubscriberCount(), 1u);
    EXPECT_EQ(loginModule->onLogout.SubscriberCount(), 1u);
    // The module was put into the application's services, which the fixture's destructor does not
    // touch, so the test takes it out itself.
    kl::KLApp::Services().login.reset();
}

}  // namespace
