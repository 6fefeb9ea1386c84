// The hub's start-up sequence, its guards, and the shutdown and relaunch of a save restore.

#include <algorithm>
#include <chrono>

#include "accounts/KLAuth.h"
#include "data/CloudFakes.h"
#include "data/CloudSaveServices.h"
#include "data/ISaveArchive.h"
#include "data/KLDataKeys.h"
#include "data/KLPlayerPrefs.h"
#include "data/LibraryDatabase.h"
#include "data/SaveFileEncoder.h"
#include "engagement/Install.h"
#include "engagement/KLFirebase.h"
#include "frame/KLInstanceManager.h"
#include "game/GameArguments.h"
#include "hub/HubTestSupport.h"
#include "hub/KLAppLifecycleManager.h"
#include "hub/KLAppServices.h"
#include "hub/KLArguments.h"
#include "platform/async/WorkerPool.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/http/NetworkReachability.h"
#include "platform/sdk/firebase/FirebaseAnalytics.h"
#include "platform/sdk/firebase/FirebaseApp.h"
#include "platform/sdk/firebase/FirebaseAuth.h"
#include "platform/sdk/firebase/FirebaseAuthSessionStore.h"

namespace {

using hub_test::JournalModule;
using sdk::firebase::DependencyStatus;
using sdk::firebase::FirebaseAnalytics;
using sdk::firebase::FirebaseApp;

// Also registered as the second scene of the build, so it has index 1 and is what an empty scene
// name falls back to.
constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";

// The modules of the start-up table, in registration order.
const std::vector<std::string> MODULE_ROWS = {
    "DLCManager",             // 1  content packs
    "PrivacyPolicy",          // 2  privacy consent
    "KLRemoteConfig",         // 3  remote configuration
    "Session",                // 4  sessions
    "AudioAnalyticsHandler",  // 5  "sound_state"
    "KLAuth",                 // 6  authentication
    "KLSaveArchive",          // 7  save archive
    "KLLocalSave",            // 8  local saves
    "KLAudio",                // 9  audio
    "KLRealWorldClocks",      // 10 real-world clocks
    "KLSocial",               // 11 social network
    "KLLogin",                // 12 login
    "Ads",                    // 13 adverts
    "CreditManager",          // 14 credit wallet
    "MoxelIAPManager",        // 15 platform store
    "ShopManager",            // 16 shop
    "KLPushNotifications",    // 17 push tokens
    "Rating",                 // 18 rating prompt
};
// Global because the scene's factory creates the boot object without arguments. A test that needs
// other arguments must set this before scene 0 loads.
std::shared_ptr<kl::KLArguments> g_arguments;

// Stands in scene 0 and starts the hub from its Start, so initialization begins inside a frame and
// not in the test body.
class TestBoot : public engine::Behaviour {
public:
    void Start() override { kl::KLApp::Initialize(g_arguments); }
};

// Runs the real start-up on a headless engine with a fake clock. Tests boot through scene 0, step
// frames until the hub reports that it is initialized, and then compare the progress reports, the
// log and the recorded analytics calls.
class HubThreads : public hub_test::HubFixture {
protected:
    HubThreads() {
        g_arguments = game::MakeGameArguments(FIRST_SCENE);
        RegisterScenes();
        // Subscribed before a boot, so the first report of 0 is caught too. The handler stores
        // into this fixture.
        kl::KLApp::InitializationProgressEvent().Subscribe([this](float p) { progress.push_back(p); });
    }
    ~HubThreads() override { g_arguments.reset(); }

    // The order of registration gives the build index: the boot scene is 0, the first game scene 1
    // and the other scene 2. The marker objects tell a test which scene was loaded.
    static void RegisterScenes() {
        engine::SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel",
                                         [] { engine::GameObject::Create("Boot")->AddComponent<TestBoot>(); });
        engine::SceneManager::AddToBuild(FIRST_SCENE, [] { engine::GameObject::Create("FirstSceneMarker"); });
        engine::SceneManager::AddToBuild("Assets/Scenes/Other.moxel", [] { engine::GameObject::Create("OtherMarker"); });
    }

    // A new process: fresh engine and data folder, process-wide state forgotten.
    void NewProcess() {
        engine_.reset();
        base::ResetProcessState();
        StayOffline();
        engine_ = std::make_unique<engine::testing::HeadlessEngine>();
        RegisterScenes();
    }

    // One frame, with whatever the workers were doing finished first.
    void Frame() {
        async::WorkerPool::Shared().WaitIdle();
        h().Step();
    }

    // Boots from scene 0 and runs until start-up has finished.
    bool Boot(int maxFrames = 1200, double dt = engine::testing::HeadlessEngine::DEFAULT_DT) {
        engine::SceneManager::LoadScene(0);
        for (int i = 0; i < maxFrames && !kl::KLApp::IsInitialized(); ++i) {
            async::WorkerPool::Shared().WaitIdle();
            h().Step(1, dt);
        }
        return kl::KLApp::IsInitialized();
    }

    std::vector<std::string> EventNames() {
        std::vector<std::string> names;
        // The ads module reports its configuration at every start; these tests follow the frame's events.
        for (const auto& e : FirebaseAnalytics::Events())
            if (!e.name.starts_with("kl_ads_")) names.push_back(e.name);
        return names;
    }

    // Runs frames until a restore's relaunch has started the frame again.
    bool Relaunched() {
        for (int i = 0; i < 1200 && !kl::KLApp::IsInitialized(); ++i) Frame();
        return kl::KLApp::IsInitialized();
    }

    // Index of the first log line holding the text, or -1.
    int LogIndex(const std::string& text) const {
        auto lines = log_.Messages();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        }
        return -1;
    }

    std::vector<float> progress;
};

TEST_F(HubThreads, AFirstLaunchReportsEveryStepInOrder) {
    ASSERT_EQ(MODULE_ROWS.size(), 18u);
    bool initializedEarly = false;
    // A second listener that checks the order of things: the hub may not call itself initialized
    // while reports below 1 are still arriving.
    kl::KLApp::InitializationProgressEvent().Subscribe([&](float p) {
        if (p < 1.f && kl::KLApp::IsInitialized()) initializedEarly = true;
    });
    ASSERT_TRUE(Boot());
    auto* lifecycle = kl::KLApp::LifecycleManager();
    std::vector<std::string> registered;
    for (int i = 0; i < lifecycle->ModuleCount(); ++i) registered.push_back(lifecycle->ModuleName(i));
    EXPECT_EQ(registered, MODULE_ROWS);

    const int n = static_cast<int>(MODULE_ROWS.size());
    // The fixed steps end at 0.2, and the module phase opens with its own report of 0.2, so the
    // value appears twice. The 18 modules then share the 0.7 up to 0.9: module 9 gives 0.2 + 0.7 *
    // 0.5 = 0.55. With the closing 1 that makes 25 reports.
    std::vector<float> expected = {0.f, 0.05f, 0.1f, 0.15f, 0.2f, 0.2f};
    for (int k = 1; k <= n; ++k) expected.push_back(0.2f + 0.7f * (static_cast<float>(k) / static_cast<float>(n)));
    expected.push_back(1.f);
    ASSERT_EQ(progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(progress[i], expected[i], 1e-6) << i;
    EXPECT_FALSE(initializedEarly);
    EXPECT_TRUE(log_.Contains("[KLApp] initialization time = 00:00:0"));
    // The first scene's marker is looked for one frame after start-up has ended, to give the scene
    // load time to finish.
    h().Step();
    EXPECT_NE(engine::GameObject::Find("FirstSceneMarker"), nullptr);
    EXPECT_TRUE(kl::KLFirebase::FirebaseDependenciesResolved());
}

TEST_F(HubThreads, TheFirstSceneIsTheNamedOneOrBuildIndexOne) {
    struct Case {
        std::string firstScene;
        const char* marker;
    };
    // An empty name must lead to the scene at build index 1, and a given name to that scene
    // although its index is 2.
    for (const Case& c : {Case{"", "FirstSceneMarker"}, Case{"Assets/Scenes/Other.moxel", "OtherMarker"}}) {
        NewProcess();
        // Replaced after the new process is set up and before the boot, since the boot object
        // reads it when it starts.
        g_arguments = game::MakeGameArguments(c.firstScene);
        ASSERT_TRUE(Boot()) << c.firstScene;
        h().Step();
        EXPECT_NE(engine::GameObject::Find(c.marker), nullptr) << c.firstScene;
    }
}

TEST_F(HubThreads, TheModuleRelayLogsWholePercentages) {
    std::vector<int> logged;
    // Calls the relay directly, without a boot, with the 19 values from 0 to 18 eighteenths.
    for (int k = 0; k <= 18; ++k) kl::KLApp::UpdateModuleLoadingModuleProgress(static_cast<float>(k) / 18.f);
    // Percentages are cut, not rounded: 1/18 is 5.56 % and logs 5, and 7/18 is 38.9 % and logs 38.
    std::vector<int> expected = {0, 5, 11, 16, 22, 27, 33, 38, 44, 50, 55, 61, 66, 72, 77, 83, 88, 94, 100};
    for (int percent : expected) {
        // The text before the number is part of the search, so looking for 5% does not also count
        // the line for 55%.
        EXPECT_EQ(log_.Count("Module initialization progress: " + std::to_string(percent) + "%"), 1) << percent;
    }
    ASSERT_EQ(progress.size(), 19u);
    // The relay maps a module share of 0 to 0.2 and of 1 to 0.9, the stretch that the module phase
    // has in the overall progress.
    EXPECT_FLOAT_EQ(progress.front(), 0.2f);
    EXPECT_FLOAT_EQ(progress.back(), 0.9f);
}

TEST_F(HubThreads, ASecondInitializeIsRefused) {
    // Holding the dependency check keeps start-up waiting, so the second call certainly arrives
    // while the first is still running.
    FirebaseApp::HoldDependencyChecks(true);
    engine::SceneManager::LoadScene(0);
    Frame();
    ASSERT_TRUE(kl::KLApp::IsStarting());
    size_t reports = progress.size();
    kl::KLApp::Initialize(nullptr);
    // While start-up runs, the refused call must not report progress, or a loading bar would jump
    // back.
    EXPECT_EQ(progress.size(), reports);
    EXPECT_TRUE(log_.Contains("[KLApp] Initialization already running. Should not initialize again!"));

    FirebaseApp::ReleaseDependencyChecks();
    for (int i = 0; i < 30 && !kl::KLApp::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(kl::KLApp::IsInitialized());
    progress.clear();
    kl::KLApp::Initialize(nullptr);
    // After start-up the refused call still reports a single 0 before it gives up, so a listener
    // must not take a 0 as proof that a new start-up follows.
    EXPECT_EQ(progress, (std::vector<float>{0.f}));
    EXPECT_TRUE(log_.Contains("[KLApp] Already initialized. Should not initialize again!"));
}

TEST_F(HubThreads, AFailingDependencyCheckIsRetriedThenStartUpGoesOnWithoutIt) {
    FirebaseApp::SetDependencyCheckResult(DependencyStatus::UnavailableUpdaterequired);
    ASSERT_TRUE(Boot());
    // One first attempt and three retries make four failed checks.
    EXPECT_EQ(log_.Count("Could not resolve all Firebase dependencies. Dependency Status: UnavailableUpdaterequired"), 4);
    for (int retry = 1; retry <= 3; ++retry) {
        EXPECT_TRUE(log_.Contains("[KLApp] Cloud services dependency check failed; retry " + std::to_string(retry) + " of 3"));
    }
    EXPECT_TRUE(log_.Contains("[KLApp] Cloud services dependency check failed after 3 retries; starting without cloud services"));
    EXPECT_FALSE(kl::KLFirebase::FirebaseDependenciesResolved());
    // Running without cloud services is a complete start-up: progress still reaches 1, and the
    // unresolved flag is what tells the difference.
    EXPECT_FLOAT_EQ(progress.back(), 1.f);
}

TEST_F(HubThreads, ARetriedCheckThatSucceedsLetsStartUpGoOn) {
    FirebaseApp::SetDependencyCheckResult(DependencyStatus::UnavailableUpdating);
    engine::SceneManager::LoadScene(0);
    Frame();
    Frame();
    // The failing answer stays in place for two frames and is then replaced, so it is a retry that
    // finds the services available.
    FirebaseApp::SetDependencyCheckResult(DependencyStatus::Available);
    for (int i = 0; i < 60 && !kl::KLApp::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(kl::KLApp::IsInitialized());
    EXPECT_TRUE(kl::KLFirebase::FirebaseDependenciesResolved());
    EXPECT_FALSE(log_.Contains("starting without cloud services"));
}

TEST_F(HubThreads, ACheckThatNeverAnswersTimesOut) {
    FirebaseApp::HoldDependencyChecks(true);
    // Frames of one second let the waits for an answer and the retries pass within the limit of
    // 200 frames.
    ASSERT_TRUE(Boot(200, 1.0));
    // The SDK is asked once although there are three retries. Each of those finds the first check
    // still pending and logs that instead of starting another.
    EXPECT_EQ(FirebaseApp::CallLog().Count("CheckAndFixDependenciesAsync"), 1u);
    EXPECT_EQ(log_.Count("[KLFirebase] Dependency check already running"), 3);
    EXPECT_TRUE(log_.Contains("did not answer in time after 3 retries; starting without cloud services"));
    // Lets the held check finish, so that it is not left pending when the test ends.
    FirebaseApp::ReleaseDependencyChecks();
}

TEST_F(HubThreads, TheCreationDateIsTheLocalDayOfTheFirstLaunchAndIsKept) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        bool stored;  // 2020-03-04 stored before the launch
        sys_time<minutes> utcNow;
        hours localOffset;
        std::string expected;
    };
    // The first two cases cross a day boundary. 23:30 UTC on 31 December 2031 plus two hours is
    // already 1 January 2032, and 01:00 UTC on 1 March 2024 minus five hours is 29 February, in a
    // leap year. In the third, the stored date must win over the clock.
    const Case cases[] = {
        {"a day ahead of UTC", false, sys_days{year{2031} / 12 / 31} + 23h + 30min, 2h, "20320101"},
        {"a day behind UTC", false, sys_days{year{2024} / 3 / 1} + 1h + 0min, -5h, "20240229"},
        {"stored earlier", true, sys_days{year{2031} / 12 / 31} + 12h + 0min, 0h, "20200304"},
    };
    for (const Case& c : cases) {
        NewProcess();
        // The clock belongs to the engine, so it is set after the new process has made one and
        // before the boot reads the date.
        h().clock().SetUtcNow(c.utcNow);
        h().clock().SetLocalUtcOffset(c.localOffset);
        if (c.stored) kl::KLPlayerPrefs::Set(kl::KLDataKeys::CREATION_DATE, kl::DateTime::Unspecified(2020, 3, 4));
        ASSERT_TRUE(Boot()) << c.name;
        kl::DateTime stored;
        ASSERT_TRUE(kl::KLPlayerPrefs::Instance().TryGet(kl::KLDataKeys::CREATION_DATE, stored)) << c.name;
        EXPECT_EQ(kl::invariant::FormatDate(stored, "yyyyMMdd"), c.expected) << c.name;
        std::vector<std::string> sent;
        for (const auto& call : FirebaseAnalytics::CallLog().Calls("SetUserProperty")) {
            if (call.Argument("name") == "creation_date") sent.push_back(call.Argument("value").value_or(""));
        }
        // Compares the whole list, so the property has to be sent exactly once in the first
        // start-up, with the right day.
        EXPECT_EQ(sent, std::vector<std::string>{c.expected}) << c.name;
        EXPECT_EQ(log_.Count("Creation date: " + c.expected), 1) << c.name;

        // Days later, the relaunch after a restore reports the same day again.
        h().clock().AdvanceWall(hours(24 * 3));
        auto archive = kl::KLApp::Services().saveArchive;
        // Raising the two events by hand plays the part of a restore: the first shuts the frame
        // down and the second starts it again.
        archive->SaveRestoring().Raise();
        archive->SaveRestored().Raise();
        ASSERT_TRUE(Relaunched()) << c.name;
        EXPECT_EQ(log_.Count("Creation date: " + c.expected), 2) << c.name;
        // The log outlives NewProcess, so the lines are cleared here to keep the counts of the
        // next case right.
        log_.Clear();
    }
}

TEST_F(HubThreads, OnlyTheFirstLaunchSignsOutAndReportsTheInstall) {
    using firebase::auth::FirebaseAuth;
    using firebase::auth::FirebaseAuthSessionStore;
    struct Case {
        const char* name;
        bool firstLaunch;
        engine::NetworkReachability network;
        const char* deviceStatus;
    };
    const Case cases[] = {
        {"first launch, offline", true, engine::NetworkReachability::NotReachable, "offline"},
        {"first launch, online", true, engine::NetworkReachability::ReachableViaLocalAreaNetwork, "online"},
        {"later launch", false, engine::NetworkReachability::ReachableViaLocalAreaNetwork, ""},
    };
    for (const Case& c : cases) {
        NewProcess();
        log_.Clear();
        // Comes after NewProcess, which puts the process offline and would otherwise undo the
        // network state of the case.
        engine::SetNetworkReachabilityOverride(c.network);
        // Nothing listens there: the sign-outs' revocations fail at once, on loopback.
        FirebaseAuth::SetServiceAddress("http://127.0.0.1:9");
        // The stored flag is what makes a launch a later one.
        if (!c.firstLaunch) kl::KLPlayerPrefs::Set(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS, true);
        // Sessions that outlived an earlier installation ("": the default app's store).
        ASSERT_TRUE(FirebaseAuthSessionStore(kl::KLAuth::SERVER_APP_NAME).Save({"cross-1", "refresh-cross", false}));
        ASSERT_TRUE(FirebaseAuthSessionStore("").Save({"game-1", "refresh-game", true}));
        std::optional<std::chrono::nanoseconds> started, finished;
        kl::KLApp::InitializationProgressEvent().Subscribe([&](float p) {
            // Keeps the first report of 0 and the last report of 1, which are the two ends of the
            // measured start-up.
            if (p == 0.f && !started) started = engine::Time::Monotonic();
            if (p == 1.f) finished = engine::Time::Monotonic();
        });
        // The check answers four frames of 0.25 s after it began, so start-up spans them.
        FirebaseApp::HoldDependencyChecks(true);
        engine::SceneManager::LoadScene(0);
        // Four frames of 0.25 s pass while the check is held, so the start-up must measure at
        // least 1000 ms.
        h().Step(4, 0.25);
        FirebaseApp::ReleaseDependencyChecks();
        for (int i = 0; i < 100 && !kl::KLApp::IsInitialized(); ++i) {
            async::WorkerPool::Shared().WaitIdle();
            h().Step(1, 0.25);
        }
        ASSERT_TRUE(kl::KLApp::IsInitialized()) << c.name;

        const int crossOut = LogIndex("[KLAuth] User server: cross-1 signing out...");
        const int gameOut = LogIndex("[KLAuth] User game: game-1 signing out...");
        const bool crossSignedIn = FirebaseAuth::GetAuth(kl::KLAuth::SERVER_APP_NAME)->CurrentUser() != nullptr;
        const bool gameSignedIn = FirebaseAuth::DefaultInstance()->CurrentUser() != nullptr;
        auto names = EventNames();
        if (!c.firstLaunch) {
            EXPECT_EQ(crossOut, -1) << c.name;
            EXPECT_EQ(gameOut, -1) << c.name;
            EXPECT_TRUE(crossSignedIn && gameSignedIn) << c.name;
            // A later launch keeps both users and reports a session but no install.
            EXPECT_EQ(names, (std::vector<std::string>{"kl_session_start"})) << c.name;
            continue;
        }
        // The cross-app user first, then the game user.
        EXPECT_GE(crossOut, 0) << c.name;
        // The first index is known not to be -1 from the check above, so a greater second index
        // proves the order.
        EXPECT_GT(gameOut, crossOut) << c.name;
        EXPECT_FALSE(crossSignedIn || gameSignedIn) << c.name;
        ASSERT_EQ(names, (std::vector<std::string>{"kl_session_start", "kl_install"})) << c.name;
        auto events = FirebaseAnalytics::Events();
        auto install = *std::find_if(events.begin(), events.end(), [](const auto& e) { return e.name == "kl_install"; });
        // Asserted because the parameters are read by position below. Their order is part of what
        // is tested.
        ASSERT_EQ(install.parameters.size(), 3u);
        EXPECT_EQ(install.parameters[0].name, "device_status");
        EXPECT_EQ(std::get<std::string>(install.parameters[0].value), c.deviceStatus) << c.name;
        EXPECT_EQ(install.parameters[1].name, "resumed_app");
        EXPECT_EQ(std::get<double>(install.parameters[1].value), 0.0);
        // The whole start-up, from the first report to the last, on the fake clock.
        ASSERT_TRUE(started && finished);
        // Cast to whole milliseconds first and then to double, so that it can be compared exactly
        // with the value in the event.
        const double loading =
            static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(*finished - *started).count());
        EXPECT_GE(loading, 1000.0);
        EXPECT_EQ(install.parameters[2].name, "load_duration_mili");
        EXPECT_EQ(std::get<double>(install.parameters[2].value), loading) << c.name;
        // The flag is set by now, so the next launch counts as a later one.
        EXPECT_TRUE(kl::KLPlayerPrefs::Get(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS, false));
    }
}

TEST_F(HubThreads, AnUnhandledRejectionIsLoggedOnceAlsoAfterARestore) {
    ASSERT_TRUE(Boot());
    // Dropped with no handler ever attached.
    auto lose = [](const char* text) { (void)async::Promise<void>::Rejected(std::runtime_error(text)); };
    lose("lost before the restore");
    EXPECT_EQ(log_.Count("[KLApp] Unhandled promise exception:\nstd::runtime_error: lost before the restore"), 1);

    auto archive = kl::KLApp::Services().saveArchive;
    archive->SaveRestoring().Raise();
    archive->SaveRestored().Raise();
    ASSERT_TRUE(Relaunched());
    lose("lost after the restore");
    // If the relaunch added a second log handler beside the first, this line would appear twice.
    // If the shutdown removed the handler for good, it would not appear at all.
    EXPECT_EQ(log_.Count("[KLApp] Unhandled promise exception:\nstd::runtime_error: lost after the restore"), 1);
    EXPECT_EQ(log_.Count("Unhandled promise exception"), 2);
}

// The restore of a cloud copy stops and relaunches the frame, analytics hub included; its event
// still reaches the analytics services, after the success.
TEST_F(HubThreads, ARestoredCloudCopyIsReportedToTheRelaunchedFrame) {
    ASSERT_TRUE(Boot());
    auto archive = kl::KLApp::Services().saveArchive;
    auto encoder = std::make_shared<kl::SaveFileEncoder>();
    auto storage = std::make_shared<cloudtest::FakeCloudStorage>();
    auto game = std::make_shared<cloudtest::FakeGameSaves>();
    // Settles a conflict in favour of the cloud copy, so the sync goes on to a restore without
    // asking anyone.
    game->resolve = [] {
        return async::Promise<kl::CloudSaveConflictResult>::Resolved({kl::CloudSaveConflictSolution::Remote, false});
    };
    kl::SaveFile copy = archive->CreateSave();
    // Kept from the copy itself, as the restore event must name the save that was restored.
    const std::string copyId = copy.Header.CloudSaveID;
    // The object's path ends in the same user id that is set on the service below. With another id
    // the sync would not find this copy.
    storage->objects["cloud-save/u1"] = encoder->Encode(copy);
    auto cloud = kl::CloudSaveFactory::Create(game, storage, archive, encoder);
    cloud->EnableServices();
    cloud->SetUserId("u1");

    auto sync = cloud->Sync(false);
    // The frames also carry out the shutdown and relaunch that the restore triggers, so the sync
    // has to outlive the frame that it restarts.
    for (int i = 0; i < 60 && sync.IsPending(); ++i) Frame();
    ASSERT_TRUE(sync.IsResolved());
    EXPECT_EQ(log_.Count("KL library components have been shutdown"), 1);
    ASSERT_TRUE(Relaunched());

    std::vector<sdk::firebase::FirebaseAnalytics::LoggedEvent> restored;
    for (const auto& e : FirebaseAnalytics::Events()) {
        if (e.name == "kl_cloud_restore") restored.push_back(e);
    }
    ASSERT_EQ(restored.size(), 1u);
    ASSERT_EQ(restored[0].parameters.size(), 4u);
    EXPECT_EQ(std::get<std::string>(restored[0].parameters[0].value), copyId);
    EXPECT_EQ(std::get<std::string>(restored[0].parameters[2].value), "cloud");
    EXPECT_EQ(std::get<std::string>(restored[0].parameters[3].value), "game");
    const int success = LogIndex("[CloudSaveServices] Save restored successfully");
    // Without this check a missing success line would give -1, and any event line would then seem
    // to come after it.
    ASSERT_GE(success, 0);
    EXPECT_GT(LogIndex("[kl_cloud_restore:"), success);
}

TEST_F(HubThreads, TheInstallFlagWaitsForTheEndOfStartUp) {
    std::vector<std::string> journal;
    auto slow = std::make_shared<JournalModule>("Slow", journal);
    // A module that does not become ready holds start-up in the module phase for as long as the
    // test wants. It is registered before the boot.
    slow->ready = false;
    kl::KLApp::LifecycleManager()->RegisterModule(slow);
    engine::SceneManager::LoadScene(0);
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_TRUE(kl::KLApp::IsStarting());
    // The flag must not be written early: a launch that is broken off during start-up would then
    // lose its install report for good.
    EXPECT_FALSE(kl::KLPlayerPrefs::HasKey(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS));
    slow->ready = true;
    for (int i = 0; i < 10 && !kl::KLApp::IsInitialized(); ++i) Frame();
    EXPECT_TRUE(kl::KLPlayerPrefs::Get(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS, false));
}

TEST_F(HubThreads, AModuleThatFailsToInitialiseDoesNotStopStartUp) {
    std::vector<std::string> journal;
    auto broken = std::make_shared<JournalModule>("Broken", journal);
    broken->failInitialize = true;
    // Registered under an explicit name, which is the one that appears in the failure message. The
    // boot must still reach its end.
    kl::KLApp::LifecycleManager()->RegisterModule(broken, "Broken");
    ASSERT_TRUE(Boot());
    EXPECT_TRUE(log_.Contains("Initialize of module Broken failed: init broke"));
}

TEST_F(HubThreads, MissingArgumentsStillStartUp) {
    // The boot object then passes a null pointer. Start-up logs what is missing and goes on.
    g_arguments.reset();
    ASSERT_TRUE(Boot());
    EXPECT_TRUE(log_.Contains("[KLApp] Initialized without arguments"));
    EXPECT_TRUE(log_.Contains("No game fixtures provider"));
}

TEST_F(HubThreads, ARestoreShutsDownClosesTheDatabaseAndRelaunchesWithTheSameModules) {
    ASSERT_TRUE(Boot());
    auto* lifecycle = kl::KLApp::LifecycleManager();
    int modules = lifecycle->ModuleCount();
    // A Ref and not a pointer, because it turns false once the database object is destroyed.
    engine::Ref<kl::LibraryDatabase> database = &kl::LibraryDatabase::Instance();
    ASSERT_TRUE(database->IsOpen());
    auto archive = kl::KLApp::Services().saveArchive;
    ASSERT_NE(archive, nullptr);

    // No frame runs between this call and the checks below, so the shutdown has to be complete
    // when the event returns. The restore may replace the database file right after that.
    archive->SaveRestoring().Raise();
    EXPECT_FALSE(database);  // destroyed, so its file is closed, before the event returns
    EXPECT_FALSE(kl::KLApp::IsInitialized());
    EXPECT_EQ(log_.Count("KL library components have been shutdown"), 1);

    // Cleared so that the last report checked below can only come from the relaunch.
    progress.clear();
    archive->SaveRestored().Raise();
    for (int i = 0; i < 60 && !kl::KLApp::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(kl::KLApp::IsInitialized());
    // The manager and its module list survive the restore. If the relaunch registered the table
    // again, the count would double.
    EXPECT_EQ(lifecycle, kl::KLApp::LifecycleManager());
    EXPECT_EQ(lifecycle->ModuleCount(), modules);
    EXPECT_EQ(log_.Count("Module initialization progress: 100%"), 2);
    EXPECT_EQ(log_.Count("Creation date: "), 2);
    EXPECT_FLOAT_EQ(progress.back(), 1.f);
    // The install is reported once per process.
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"kl_session_start", "kl_install", "kl_session_start"}));
}

TEST_F(HubThreads, AShutdownDuringStartUpEndsThatStartUp) {
    std::vector<std::string> journal;
    auto slow = std::make_shared<JournalModule>("Slow", journal);
    slow->ready = false;
    kl::KLApp::LifecycleManager()->RegisterModule(slow);
    engine::SceneManager::LoadScene(0);
    for (int i = 0; i < 5; ++i) Frame();
    // Arrives while the module is still pending, so the start-up that is waiting for it has to be
    // dropped and not merely paused.
    kl::KLApp::Shutdown();
    // The module becomes ready after the shutdown. The frames that follow must not let the old
    // start-up carry on from there.
    slow->ready = true;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"Slow.Initialize", "Slow.Shutdown"}));
    EXPECT_FALSE(kl::KLApp::IsInitialized());
    EXPECT_FALSE(kl::KLApp::IsStarting());
    // Start-up never got to its reports, so neither a session nor an install may be recorded.
    EXPECT_TRUE(EventNames().empty());
}

TEST_F(HubThreads, AQuitDuringStartUpReachesOnlyStartedModules) {
    std::vector<std::string> journal;
    auto first = std::make_shared<JournalModule>("First", journal);
    // Keeps the start-up waiting at this module, so the quit arrives in the middle of the module
    // phase.
    first->ready = false;
    kl::KLApp::LifecycleManager()->RegisterModule(first);
    engine::SceneManager::LoadScene(0);
    for (int i = 0; i < 5; ++i) Frame();
    h().InjectQuit();
    Frame();
    // The module was initialized but never became ready, and it still has to be shut down, once.
    EXPECT_EQ(journal, (std::vector<std::string>{"First.Initialize", "First.Shutdown"}));
}

}  // namespace
