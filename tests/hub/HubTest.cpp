// The hub's start-up sequence, its guards, and the shutdown and relaunch of a save restore.

#include <algorithm>

#include "data/ISaveArchive.h"
#include "data/KLDataKeys.h"
#include "data/KLPlayerPrefs.h"
#include "data/LibraryDatabase.h"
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
#include "platform/sdk/firebase/FirebaseAnalytics.h"
#include "platform/sdk/firebase/FirebaseApp.h"

namespace {

using hub_test::JournalModule;
using sdk::firebase::DependencyStatus;
using sdk::firebase::FirebaseAnalytics;
using sdk::firebase::FirebaseApp;

constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";

std::shared_ptr<kl::KLArguments> g_arguments;

class TestBoot : public engine::Behaviour {
public:
    void Start() override { kl::KLApp::Initialize(g_arguments); }
};

class HubThreads : public hub_test::HubFixture {
protected:
    HubThreads() {
        g_arguments = game::MakeGameArguments(FIRST_SCENE);
        RegisterScenes();
        kl::KLApp::InitializationProgressEvent().Subscribe([this](float p) { progress.push_back(p); });
    }
    ~HubThreads() override { g_arguments.reset(); }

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
    bool Boot(int maxFrames = 60, double dt = engine::testing::HeadlessEngine::DEFAULT_DT) {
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

    std::vector<float> progress;
};

TEST_F(HubThreads, AFirstLaunchReportsEveryStepInOrder) {
    bool initializedEarly = false;
    kl::KLApp::InitializationProgressEvent().Subscribe([&](float p) {
        if (p < 1.f && kl::KLApp::IsInitialized()) initializedEarly = true;
    });
    ASSERT_TRUE(Boot());
    int n = kl::KLApp::LifecycleManager()->ModuleCount();
    ASSERT_GT(n, 0);
    std::vector<float> expected = {0.f, 0.05f, 0.1f, 0.15f, 0.2f, 0.2f};
    for (int k = 1; k <= n; ++k) expected.push_back(0.2f + 0.7f * (static_cast<float>(k) / static_cast<float>(n)));
    expected.push_back(1.f);
    ASSERT_EQ(progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(progress[i], expected[i], 1e-6) << i;
    EXPECT_FALSE(initializedEarly);
    EXPECT_TRUE(log_.Contains("[KLApp] initialization time = 00:00:0"));
    h().Step();
    EXPECT_NE(engine::GameObject::Find("FirstSceneMarker"), nullptr);
    EXPECT_TRUE(kl::KLFirebase::FirebaseDependenciesResolved());
}

TEST_F(HubThreads, TheFirstSceneIsTheNamedOneOrBuildIndexOne) {
    struct Case {
        std::string firstScene;
        const char* marker;
    };
    for (const Case& c : {Case{"", "FirstSceneMarker"}, Case{"Assets/Scenes/Other.moxel", "OtherMarker"}}) {
        NewProcess();
        g_arguments = game::MakeGameArguments(c.firstScene);
        ASSERT_TRUE(Boot()) << c.firstScene;
        h().Step();
        EXPECT_NE(engine::GameObject::Find(c.marker), nullptr) << c.firstScene;
    }
}

TEST_F(HubThreads, TheModuleRelayLogsWholePercentages) {
    std::vector<int> logged;
    for (int k = 0; k <= 18; ++k) kl::KLApp::UpdateModuleLoadingModuleProgress(static_cast<float>(k) / 18.f);
    std::vector<int> expected = {0, 5, 11, 16, 22, 27, 33, 38, 44, 50, 55, 61, 66, 72, 77, 83, 88, 94, 100};
    for (int percent : expected) {
        EXPECT_EQ(log_.Count("Module initialization progress: " + std::to_string(percent) + "%"), 1) << percent;
    }
    ASSERT_EQ(progress.size(), 19u);
    EXPECT_FLOAT_EQ(progress.front(), 0.2f);
    EXPECT_FLOAT_EQ(progress.back(), 0.9f);
}

TEST_F(HubThreads, ASecondInitializeIsRefused) {
    FirebaseApp::HoldDependencyChecks(true);
    engine::SceneManager::LoadScene(0);
    Frame();
    ASSERT_TRUE(kl::KLApp::IsStarting());
    size_t reports = progress.size();
    kl::KLApp::Initialize(nullptr);
    EXPECT_EQ(progress.size(), reports);
    EXPECT_TRUE(log_.Contains("[KLApp] Initialization already running. Should not initialize again!"));

    FirebaseApp::ReleaseDependencyChecks();
    for (int i = 0; i < 30 && !kl::KLApp::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(kl::KLApp::IsInitialized());
    progress.clear();
    kl::KLApp::Initialize(nullptr);
    EXPECT_EQ(progress, (std::vector<float>{0.f}));
    EXPECT_TRUE(log_.Contains("[KLApp] Already initialized. Should not initialize again!"));
}

TEST_F(HubThreads, AFailingDependencyCheckIsRetriedThenStartUpGoesOnWithoutIt) {
    FirebaseApp::SetDependencyCheckResult(DependencyStatus::UnavailableUpdaterequired);
    ASSERT_TRUE(Boot());
    EXPECT_EQ(log_.Count("Could not resolve all Firebase dependencies. Dependency Status: UnavailableUpdaterequired"), 4);
    for (int retry = 1; retry <= 3; ++retry) {
        EXPECT_TRUE(log_.Contains("[KLApp] Cloud services dependency check failed; retry " + std::to_string(retry) + " of 3"));
    }
    EXPECT_TRUE(log_.Contains("[KLApp] Cloud services dependency check failed after 3 retries; starting without cloud services"));
    EXPECT_FALSE(kl::KLFirebase::FirebaseDependenciesResolved());
    EXPECT_FLOAT_EQ(progress.back(), 1.f);
}

TEST_F(HubThreads, ARetriedCheckThatSucceedsLetsStartUpGoOn) {
    FirebaseApp::SetDependencyCheckResult(DependencyStatus::UnavailableUpdating);
    engine::SceneManager::LoadScene(0);
    Frame();
    Frame();
    FirebaseApp::SetDependencyCheckResult(DependencyStatus::Available);
    for (int i = 0; i < 60 && !kl::KLApp::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(kl::KLApp::IsInitialized());
    EXPECT_TRUE(kl::KLFirebase::FirebaseDependenciesResolved());
    EXPECT_FALSE(log_.Contains("starting without cloud services"));
}

TEST_F(HubThreads, ACheckThatNeverAnswersTimesOut) {
    FirebaseApp::HoldDependencyChecks(true);
    ASSERT_TRUE(Boot(200, 1.0));
    EXPECT_EQ(FirebaseApp::CallLog().Count("CheckAndFixDependenciesAsync"), 1u);
    EXPECT_EQ(log_.Count("[KLFirebase] Dependency check already running"), 3);
    EXPECT_TRUE(log_.Contains("did not answer in time after 3 retries; starting without cloud services"));
    FirebaseApp::ReleaseDependencyChecks();
}

TEST_F(HubThreads, TheCreationDateIsWrittenOnlyWhenMissing) {
    struct Case {
        bool stored;
        std::string expected;
    };
    // The fake clock starts on a fixed day; a stored date wins over it.
    for (const Case& c : {Case{false, ""}, Case{true, "20200304"}}) {
        NewProcess();
        if (c.stored) kl::KLPlayerPrefs::Set(kl::KLDataKeys::CREATION_DATE, kl::DateTime::Unspecified(2020, 3, 4));
        ASSERT_TRUE(Boot());
        kl::DateTime stored;
        ASSERT_TRUE(kl::KLPlayerPrefs::Instance().TryGet(kl::KLDataKeys::CREATION_DATE, stored));
        std::string text = kl::invariant::FormatDate(stored, "yyyyMMdd");
        if (!c.expected.empty()) {
            EXPECT_EQ(text, c.expected);
        }
        bool found = false;
        for (const auto& call : FirebaseAnalytics::CallLog().Calls("SetUserProperty")) {
            if (call.Argument("name") == "creation_date") {
                EXPECT_EQ(call.Argument("value"), text);
                found = true;
            }
        }
        EXPECT_TRUE(found);
        EXPECT_TRUE(log_.Contains("Creation date: " + text));
    }
}

TEST_F(HubThreads, OnlyTheFirstLaunchReportsTheInstall) {
    for (bool notFirst : {false, true}) {
        NewProcess();
        if (notFirst) kl::KLPlayerPrefs::Set(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS, true);
        ASSERT_TRUE(Boot());
        auto names = EventNames();
        if (notFirst) {
            EXPECT_EQ(names, (std::vector<std::string>{"kl_session_start"}));
        } else {
            ASSERT_EQ(names, (std::vector<std::string>{"kl_session_start", "kl_install"}));
            auto events = FirebaseAnalytics::Events();
            auto install = *std::find_if(events.begin(), events.end(), [](const auto& e) { return e.name == "kl_install"; });
            ASSERT_EQ(install.parameters.size(), 3u);
            EXPECT_EQ(install.parameters[1].name, "resumed_app");
            EXPECT_EQ(std::get<double>(install.parameters[1].value), 0.0);
        }
        EXPECT_TRUE(kl::KLPlayerPrefs::Get(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS, false));
    }
}

TEST_F(HubThreads, TheInstallFlagWaitsForTheEndOfStartUp) {
    std::vector<std::string> journal;
    auto slow = std::make_shared<JournalModule>("Slow", journal);
    slow->ready = false;
    kl::KLApp::LifecycleManager()->RegisterModule(slow);
    engine::SceneManager::LoadScene(0);
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_TRUE(kl::KLApp::IsStarting());
    EXPECT_FALSE(kl::KLPlayerPrefs::HasKey(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS));
    slow->ready = true;
    for (int i = 0; i < 10 && !kl::KLApp::IsInitialized(); ++i) Frame();
    EXPECT_TRUE(kl::KLPlayerPrefs::Get(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS, false));
}

TEST_F(HubThreads, AModuleThatFailsToInitialiseDoesNotStopStartUp) {
    std::vector<std::string> journal;
    auto broken = std::make_shared<JournalModule>("Broken", journal);
    broken->failInitialize = true;
    kl::KLApp::LifecycleManager()->RegisterModule(broken, "Broken");
    ASSERT_TRUE(Boot());
    EXPECT_TRUE(log_.Contains("Initialize of module Broken failed: init broke"));
}

TEST_F(HubThreads, MissingArgumentsStillStartUp) {
    g_arguments.reset();
    ASSERT_TRUE(Boot());
    EXPECT_TRUE(log_.Contains("[KLApp] Initialized without arguments"));
    EXPECT_TRUE(log_.Contains("No game fixtures provider"));
}

TEST_F(HubThreads, ARestoreShutsDownClosesTheDatabaseAndRelaunchesWithTheSameModules) {
    ASSERT_TRUE(Boot());
    auto* lifecycle = kl::KLApp::LifecycleManager();
    int modules = lifecycle->ModuleCount();
    engine::Ref<kl::LibraryDatabase> database = &kl::LibraryDatabase::Instance();
    ASSERT_TRUE(database->IsOpen());
    auto archive = kl::KLApp::Services().saveArchive;
    ASSERT_NE(archive, nullptr);

    archive->SaveRestoring().Raise();
    EXPECT_FALSE(database);  // destroyed, so its file is closed, before the event returns
    EXPECT_FALSE(kl::KLApp::IsInitialized());
    EXPECT_EQ(log_.Count("KL library components have been shutdown"), 1);

    progress.clear();
    archive->SaveRestored().Raise();
    for (int i = 0; i < 60 && !kl::KLApp::IsInitialized(); ++i) Frame();
    ASSERT_TRUE(kl::KLApp::IsInitialized());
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
    kl::KLApp::Shutdown();
    slow->ready = true;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"Slow.Initialize", "Slow.Shutdown"}));
    EXPECT_FALSE(kl::KLApp::IsInitialized());
    EXPECT_FALSE(kl::KLApp::IsStarting());
    EXPECT_TRUE(EventNames().empty());
}

TEST_F(HubThreads, AQuitDuringStartUpReachesOnlyStartedModules) {
    std::vector<std::string> journal;
    auto first = std::make_shared<JournalModule>("First", journal);
    first->ready = false;
    kl::KLApp::LifecycleManager()->RegisterModule(first);
    engine::SceneManager::LoadScene(0);
    for (int i = 0; i < 5; ++i) Frame();
    h().InjectQuit();
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"First.Initialize", "First.Shutdown"}));
}

}  // namespace
