// Two launches of the whole frame against the local studio server, on one data folder: the first
// fetches the remote values and registers the push token once the player is signed in; between
// them the server's values change; the second reads the changed value and registers nothing again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "accounts/IAuthProvider.h"
#include "engagement/KLRemoteConfig.h"
#include "frame/BuildConfig.h"
#include "game/GameArguments.h"
#include "hub/HubTestSupport.h"
#include "hub/KLApp.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/sdk/firebase/FirebaseMessaging.h"
#include "support/StudioServer.h"

namespace {

constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";
// Counted over both launches in the test below, so one occurrence in total means the second launch
// sent nothing.
constexpr const char* SENDING = "Registering FCM token in Push Server.";

class Boot : public engine::Behaviour {
public:
    void Start() override { kl::KLApp::Initialize(game::MakeGameArguments(FIRST_SCENE)); }
};

class EngagementLaunchThreads : public ::testing::Test {
protected:
    EngagementLaunchThreads()
        : dataFolder(std::filesystem::temp_directory_path() / ("engagement-launch-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dataFolder);
    }
    ~EngagementLaunchThreads() override {
        // Quitting first lets worker jobs and HTTP work end and destroys the engine before the
        // folder they were given is deleted.
        Quit();
        std::filesystem::remove_all(dataFolder);
    }

    // A new process of the game on the same installation, started up to its first scene.
    bool Launch() {
        // Does nothing on the first call; on the second it ends the earlier run. The data folder
        // and the server stay, so whatever the first run stored or registered is there for the
        // next.
        Quit();
        h = std::make_unique<engine::testing::HeadlessEngine>();
        engine::Application::SetPersistentDataPath(dataFolder.string());
        kl::BuildConfig::SetServerAddressOverride(server.BaseUrl());
        // Added first, so that it is the scene LoadScene(0) starts; its Boot object then begins
        // the initialization with FIRST_SCENE.
        engine::SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel",
                                         [] { engine::GameObject::Create("Boot")->AddComponent<Boot>(); });
        engine::SceneManager::AddToBuild(FIRST_SCENE, [] { engine::GameObject::Create("FirstScene"); });
        engine::SceneManager::LoadScene(0);
        return Pump([] { return kl::KLApp::IsInitialized(); });
    }

    // Background work is ended before the engine is destroyed, and the process-wide state is reset
    // last. With no engine the call returns at once, so Launch and the destructor can both call
    // it.
    void Quit() {
        if (!h) return;
        async::WorkerPool::Shared().WaitIdle();
        engine::HttpClient::Shared().Shutdown();
        h.reset();
        base::ResetProcessState();
        kl::BuildConfig::ClearServerAddressOverride();
    }

    // Steps frames until the condition holds, giving up after maxFrames. Workers are idle before
    // each check, and a request in flight is waited for in real time, up to 30 seconds, so slow
    // transfers don't use up the frames. The last check counts a condition met by the final step.
    bool Pump(const std::function<bool()>& done, int maxFrames = 900) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            async::WorkerPool::Shared().WaitIdle();
            if (done()) return true;
            if (engine::HttpClient::Shared().InFlightCount() > 0) {
                engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(30));
            }
            h->Step();
        }
        return done();
    }

    std::string RemoteText(const std::string& key) {
        return kl::KLApp::RemoteConfig()->GetValue<std::string>(key).value_or("<none>");
    }

    testsupport::StudioServer server;
    std::filesystem::path dataFolder;
    // Lives as long as the fixture, not the engine, so its lines add up over both launches.
    engine::LogCapture log;
    std::unique_ptr<engine::testing::HeadlessEngine> h;
};

TEST_F(EngagementLaunchThreads, TheSecondLaunchReadsTheChangedValueAndTheTokenIsRegisteredOnce) {
    server.SetRemoteConfig({{"remoteStringTeste", "first"}});
    ASSERT_TRUE(Launch());
    EXPECT_TRUE(log.Contains("Fetch completed successfully."));
    EXPECT_TRUE(log.Contains("Fetch Completed. Timeout: False."));
    EXPECT_EQ(RemoteText("remoteStringTeste"), "first");

    // The game's first scene signs the player in anonymously.
    auto signIn = kl::KLApp::Auth()->LoginWithInstallation();
    // Waits only for the sign-in to end; the next line tells success from failure.
    ASSERT_TRUE(Pump([&] { return !signIn.IsPending(); }));
    ASSERT_TRUE(signIn.IsResolved());
    const std::string uid = kl::KLApp::Auth()->GetGameUserId();
    ASSERT_TRUE(Pump([&] { return log.Contains("Register token successful."); }));
    const std::string token = firebase::messaging::FirebaseMessaging::StoredToken();
    EXPECT_EQ(server.PushTokenOf(uid), token);

    server.SetRemoteConfig({{"remoteStringTeste", "changed"}});
    ASSERT_TRUE(Launch());
    EXPECT_EQ(RemoteText("remoteStringTeste"), "changed");
    EXPECT_EQ(kl::KLApp::Auth()->GetGameUserId(), uid);
    // This line marks the second launch's decision about the token. Counting the sends before it
    // appears could pass too early.
    ASSERT_TRUE(Pump([&] { return log.Contains("FCM token already registered."); }));
    EXPECT_EQ(log.Count(SENDING), 1);
    EXPECT_EQ(server.PushTokenOf(uid), token);
    // The token itself must not appear in the log of either launch.
    EXPECT_FALSE(log.Contains(token));
}

}  // namespace
