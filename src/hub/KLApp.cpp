#include "hub/KLApp.h"

#include <cmath>
#include <exception>
#include <filesystem>

#include "data/IFixturesProvider.h"
#include "data/KLDataKeys.h"
#include "data/KLPlayerPrefs.h"
#include "engagement/IAppAnalytics.h"
#include "frame/BuildConfig.h"
#include "frame/DateTime.h"
#include "frame/Extensions.h"
#include "frame/FormatArg.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/KLDebug.h"
#include "frame/KLInstanceManager.h"
#include "frame/KLSingleton.h"
#include "frame/KLTimer.h"
#include "frame/MoxelMainThread.h"
#include "frame/WebRequests.h"
#include "hub/KLAppLifecycleManager.h"
#include "hub/KLAppModules.h"
#include "hub/KLAppServices.h"
#include "hub/KLArguments.h"
#include "platform/async/Promise.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "presentation/KLDebugTools.h"
#include "presentation/KLLoadingScreenManager.h"
#include "presentation/KLScreenResizeWatcher.h"

namespace kl {
namespace {

enum class Phase { NotStarted, Starting, Initialized };

struct HubState {
    bool staticSetUp = false;
    bool settingUp = false;
    std::string localSaveFolder;
    std::unique_ptr<KLInstanceManager> instanceManager;
    engine::Ref<KLAppLifecycleManager> lifecycle;
    engine::Ref<KLScreenResizeWatcher> screenResizeWatcher;
    Phase phase = Phase::NotStarted;
    // Changes with every start-up and shutdown, so a late step of an old run does nothing.
    std::uint64_t run = 0;
    std::chrono::nanoseconds startTime{0};
    bool modulesCreated = false;
    engine::Coroutine startUpRoutine;
    bool relayAttached = false;
    bool installReported = false;
    int cloudAttempts = 0;
    KLAppServices services;
    async::Event<> screenSizeChanged;
    async::Event<float> initializationProgress;
};

HubState& H() {
    static HubState state;
    return state;
}

bool g_unhandledAttached = false;

// A scene object named after T, kept by the engine itself (a reset does not destroy it).
template <class T>
T* CreateComponent() {
    engine::GameObject* object = engine::GameObject::Create(engine::TypeNameOf<T>());
    engine::DontDestroyOnLoad(object);
    return object->AddComponent<T>();
}

void EnsureScreenResizeWatcher() {
    HubState& h = H();
    if (h.screenResizeWatcher) return;
    if (auto* existing = engine::FindObjectOfType<KLScreenResizeWatcher>(true)) {
        h.screenResizeWatcher = existing;
        return;
    }
    h.screenResizeWatcher = CreateComponent<KLScreenResizeWatcher>();
}

void EnsureLifecycleManager() {
    EnsureScreenResizeWatcher();
    HubState& h = H();
    if (h.lifecycle) return;
    if (auto* existing = engine::FindObjectOfType<KLAppLifecycleManager>(true)) {
        h.lifecycle = existing;
        return;
    }
    h.lifecycle = CreateComponent<KLAppLifecycleManager>();
}

std::chrono::nanoseconds Elapsed() { return engine::Time::Monotonic() - H().startTime; }

TimeSpan ToTimeSpan(std::chrono::nanoseconds value) { return std::chrono::duration_cast<TimeSpan>(value); }

template <class F>
void Step(const char* what, F&& f) {
    try {
        f();
    } catch (...) {
        KLDebug::LogError(std::string("[KLApp] ") + what + " failed: " + engine::ExceptionText(std::current_exception()));
    }
}

void SetCreationDateUserProperty() {
    DateTime created;
    if (!KLPlayerPrefs::Instance().TryGet(KLDataKeys::CREATION_DATE, created)) {
        auto offset = std::chrono::duration_cast<std::chrono::minutes>(engine::Time::LocalUtcOffset());
        DateTime now = DateTime::FromLocal(engine::Time::UtcNow(), offset);
        created = DateTime::FromFields(now.Year(), now.Month(), now.Day(), 0, 0, 0, 0, DateTimeKind::Local, offset);
        KLPlayerPrefs::Set(KLDataKeys::CREATION_DATE, created);
    }
    std::string text = invariant::FormatDate(created, "yyyyMMdd");
    KLDebug::Log("Creation date: " + text);
    KLAnalyticsHub::Analytics()->SetUserProperty("creation_date", text);
}

void FinishInitialization(const std::shared_ptr<KLArguments>& arguments) {
    HubState& h = H();
    Step("Debug overlay", [] {
        std::shared_ptr<const BuildConfig> config = BuildConfig::TryGet();
        if (config && config->DebugTools()) KLDebugTools::InstantiateKLCanvas(KLApp::InstanceManager());
    });
    KLDebug::Log("[KLApp] initialization time = " + invariant::FormatSpan(ToTimeSpan(Elapsed()), "c"));
    Step("Install report", [&] {
        if (!h.installReported && KLAppModules::IsInstall()) {
            h.installReported = true;
            KLAppModules::ReportInstall(h.services, Elapsed());
        }
    });
    // No screen of its own: the splash, still shown, covers this load.
    if (arguments->GameFirstScene.empty()) {
        KLLoadingScreenManager::LoadScene(1, nullptr, 0);
    } else {
        KLLoadingScreenManager::LoadScene(arguments->GameFirstScene, nullptr, 0);
    }
}

engine::Routine InitializeModules(std::shared_ptr<KLArguments> arguments, std::uint64_t run) {
    HubState& h = H();
    KLAppLifecycleManager* lifecycle = h.lifecycle.get();
    if (!h.relayAttached) {
        h.relayAttached = true;
        lifecycle->ModuleProgressEvent().Subscribe([](float p) { KLApp::UpdateModuleLoadingModuleProgress(p); });
    }
    co_await lifecycle->InitializeModules();
    if (h.run != run) co_return;
    FinishInitialization(arguments);
    KLApp::InitializationProgressEvent().Raise(KLApp::FINISH_INITIALIZATION_PROGRESS);
    h.phase = Phase::Initialized;
}

void InitializeSecondStage(const std::shared_ptr<KLArguments>& arguments, std::uint64_t run) {
    HubState& h = H();
    Step("Data migration", [&] { KLAppModules::RunMigrations(arguments->GameFixturesProvider, h.services); });
    KLApp::InitializationProgressEvent().Raise(KLApp::MIGRATION_SCRIPTS_RAN_PROGRESS);
    Step("Creation date", [] { SetCreationDateUserProperty(); });
    EnsureLifecycleManager();
    if (!h.modulesCreated) {
        // Never twice, even when a row failed: the rows before it are registered already.
        h.modulesCreated = true;
        Step("Module creation", [&] { KLAppModules::CreateModules(arguments, h.services, *h.lifecycle); });
    }
    KLApp::InitializationProgressEvent().Raise(KLApp::MODULES_CREATED_PROGRESS);
    h.startUpRoutine = h.lifecycle->StartCoroutine(InitializeModules(arguments, run));
}

void WaitForCloudServices(std::shared_ptr<KLArguments> arguments, std::uint64_t run) {
    KLTimer::RunWhenConditionOrTimeout(
        [] { return KLAppModules::CloudServicesCheck() != KLAppModules::CloudCheck::Running; },
        [arguments, run] {
            HubState& h = H();
            if (h.run != run) return;
            KLAppModules::CloudCheck state = KLAppModules::CloudServicesCheck();
            if (state != KLAppModules::CloudCheck::Resolved) {
                ++h.cloudAttempts;
                const char* why = state == KLAppModules::CloudCheck::Running ? "did not answer in time" : "failed";
                if (h.cloudAttempts <= KLApp::CLOUD_SERVICES_CHECK_RETRIES) {
                    KLDebug::LogWarning(
                        Extensions::FormatInvariant("[KLApp] Cloud services dependency check {0}; retry {1} of {2}", why,
                                                    h.cloudAttempts, KLApp::CLOUD_SERVICES_CHECK_RETRIES));
                    KLAppModules::StartCloudServicesCheck();
                    WaitForCloudServices(arguments, run);
                    return;
                }
                KLDebug::LogError(Extensions::FormatInvariant(
                    "[KLApp] Cloud services dependency check {0} after {1} retries; starting without cloud services", why,
                    KLApp::CLOUD_SERVICES_CHECK_RETRIES));
            }
            KLApp::InitializationProgressEvent().Raise(KLApp::FIREBASE_INITIALIZED_PROGRESS);
            InitializeSecondStage(arguments, run);
        },
        KLApp::CLOUD_SERVICES_CHECK_TIMEOUT_SECONDS);
}

}  // namespace

void KLApp::StaticSetUp() {
    HubState& h = H();
    if (h.settingUp) return;
    h.settingUp = true;
    if (!h.staticSetUp) {
        h.staticSetUp = true;
        h.localSaveFolder = (std::filesystem::path(engine::Application::persistentDataPath()) / "LocalSaves/").string();
        KLDebug::RegisterLogHandler();
        h.instanceManager = std::make_unique<KLInstanceManager>();
        h.instanceManager->Initialize();
        KLAppModules::StaticSetUp();
    }
    if (engine::Engine::Current() != nullptr) EnsureLifecycleManager();
    h.settingUp = false;
}

void KLApp::Initialize(std::shared_ptr<KLArguments> arguments, std::shared_ptr<engine::Prefab> splashLoadingScreen) {
    StaticSetUp();
    HubState& h = H();
    if (h.phase == Phase::Starting) {
        KLDebug::LogError("[KLApp] Initialization already running. Should not initialize again!");
        return;
    }
    ReportProgress(START_PROGRESS);
    if (h.phase == Phase::Initialized) {
        KLDebug::LogError("[KLApp] Already initialized. Should not initialize again!");
        return;
    }
    if (!arguments) {
        KLDebug::LogWarning("[KLApp] Initialized without arguments; the game supplies nothing");
        arguments = std::make_shared<KLArguments>();
    }
    h.phase = Phase::Starting;
    std::uint64_t run = ++h.run;
    h.cloudAttempts = 0;
    if (!g_unhandledAttached) {
        g_unhandledAttached = true;
        async::UnhandledRejection().Subscribe([](const std::exception_ptr& error) {
            KLDebug::LogError("[KLApp] Unhandled promise exception:\n" + engine::ExceptionText(error));
        });
    }
    h.startTime = engine::Time::Monotonic();
    MoxelMainThread::Instance();
    KLLoadingScreenManager::WaitScreen(0, std::move(splashLoadingScreen));
    KLAppModules::StartCloudServicesCheck();
    ReportProgress(FIREBASE_DEPENDENCIES_CHECKED_PROGRESS);
    WaitForCloudServices(std::move(arguments), run);
}

void KLApp::Reset() {
    Shutdown();
    LaunchApp();
}

void KLApp::Shutdown() {
    StaticSetUp();
    HubState& h = H();
    ++h.run;
    // A start-up still initialising modules ends here; the relaunch starts a new one.
    engine::Coroutine running = std::exchange(h.startUpRoutine, {});
    if (running) running.Stop();
    if (h.lifecycle) h.lifecycle->ShutdownModules();
    h.phase = Phase::NotStarted;
    WebRequests::AbortAll();
    KLSingletonBase::SetShutdownInProgress(true);
    Step("Destroying kept objects", [&] { h.instanceManager->Shutdown(); });
    KLSingletonBase::SetShutdownInProgress(false);
}

void KLApp::LaunchApp() {
    StaticSetUp();
    H().instanceManager->Initialize();
    engine::SceneManager::LoadScene(0);
}

void KLApp::ForcePersist() {
    StaticSetUp();
    if (H().lifecycle) H().lifecycle->ForcePersist();
}

void KLApp::ForceScreenResizeEvent() {
    if (KLScreenResizeWatcher* watcher = H().screenResizeWatcher.get()) watcher->ForceScreenResize = true;
}

void KLApp::OnScreenSizeChanged() { H().screenSizeChanged.Raise(); }

bool KLApp::IsInitialized() { return H().phase == Phase::Initialized; }
bool KLApp::IsStarting() { return H().phase == Phase::Starting; }
async::Event<>& KLApp::ScreenSizeChangedEvent() { return H().screenSizeChanged; }
async::Event<float>& KLApp::InitializationProgressEvent() { return H().initializationProgress; }

void KLApp::ReportProgress(float progress) { H().initializationProgress.Raise(progress); }

void KLApp::UpdateModuleLoadingModuleProgress(float progress) {
    KLDebug::Log(
        Extensions::FormatInvariant("Module initialization progress: {0}%", static_cast<int>(std::floor(progress * 100.f))));
    ReportProgress(MODULES_CREATED_PROGRESS + (MODULES_LOADED_PROGRESS - MODULES_CREATED_PROGRESS) * progress);
}

engine::Behaviour* KLApp::RoutineManager() { return LifecycleManager(); }

KLAppLifecycleManager* KLApp::LifecycleManager() {
    StaticSetUp();
    if (!H().lifecycle) EnsureLifecycleManager();
    return H().lifecycle.get();
}

IInstanceManager& KLApp::InstanceManager() {
    StaticSetUp();
    return *H().instanceManager;
}

const std::string& KLApp::LocalSaveFolder() {
    StaticSetUp();
    return H().localSaveFolder;
}

KLAppServices& KLApp::Services() { return H().services; }

DevTools* KLApp::DevTools() { return H().services.devTools.get(); }
IAds* KLApp::Ads() { return H().services.ads.get(); }
IRemoteConfig* KLApp::RemoteConfig() { return H().services.remoteConfig.get(); }
IDLCManager* KLApp::DLC() { return H().services.dlc.get(); }
ICredits* KLApp::Credits() { return H().services.credits.get(); }
IShop* KLApp::Shop() { return H().services.shop.get(); }
ISocialNetwork* KLApp::Social() { return H().services.social.get(); }
IKLRealWorldClocks* KLApp::Clocks() { return H().services.clocks.get(); }
IKLLocalSave* KLApp::LocalSave() { return H().services.localSave.get(); }
ICloudSaveServices* KLApp::CloudSave() { return H().services.cloudSave.get(); }
IRatingProvider* KLApp::Rating() { return H().services.rating.get(); }
IAudioManager* KLApp::Audio() { return H().services.audio.get(); }
IKLLogin* KLApp::Login() { return H().services.login.get(); }
IPrivacyPolicy* KLApp::PrivacyPolicy() { return H().services.privacyPolicy.get(); }
IAuthProvider* KLApp::Auth() { return H().services.auth.get(); }
ICloudStorage* KLApp::CloudStorage() { return H().services.cloudStorage.get(); }
IIAPManager* KLApp::IAP() { return H().services.iap.get(); }

void KLApp::ResetForTests() {
    HubState& h = H();
    h.staticSetUp = false;
    h.settingUp = false;
    h.localSaveFolder.clear();
    h.instanceManager.reset();
    h.lifecycle.Reset();
    h.screenResizeWatcher.Reset();
    h.phase = Phase::NotStarted;
    ++h.run;
    h.startTime = {};
    h.modulesCreated = false;
    h.startUpRoutine = {};
    h.relayAttached = false;
    h.installReported = false;
    h.cloudAttempts = 0;
    h.services = KLAppServices{};
    h.screenSizeChanged = async::Event<>();
    h.initializationProgress = async::Event<float>();
    KLSingletonBase::SetShutdownInProgress(false);
    MoxelMainThread::ResetForTests();
}

}  // namespace kl

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_KLAPP{"KLApp", [] { kl::KLApp::ResetForTests(); }};
}  // namespace
