/*
 * Takes the hub from nothing to a loaded first scene as a chain of steps spread over frames.
 * Initialize shows the splash and starts the cloud check, a timed wait leads into the second
 * stage, and that stage migrates data, creates modules and hands over to a coroutine that
 * initialises them and loads the scene. The state lives in one HubState reached through H(), apart
 * from one subscription flag. Each asynchronous step carries the run number it was started with
 * and compares it with the current one before it acts. Shutdown ends the current run but keeps the
 * created modules, so a later Initialize reuses them.
 */
#include "hub/KLApp.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <string>

#include "frame/IInstanceManager.h"
#include "hub/KLAppLifecycleManager.h"
#include "hub/KLAppModules.h"
#include "hub/KLAppServices.h"
#include "hub/KLArguments.h"
#include "platform/async/Promise.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"

namespace kl {
namespace {

constexpr const char* TAG = "KLApp";

enum class Phase { NotStarted, Starting, Initialized };

struct HubState {
    bool staticSetUp = false;
    // True only while StaticSetUp is on the stack. A set-up step that calls back into a hub
    // accessor then gets past the nested StaticSetUp at once instead of recursing, and sees just
    // the fields filled so far.
    bool settingUp = false;
    std::string localSaveFolder;
    std::unique_ptr<IInstanceManager> instanceManager;
    engine::Ref<KLAppLifecycleManager> lifecycle;
    engine::Ref<engine::Behaviour> screenResizeWatcher;
    Phase phase = Phase::NotStarted;
    // Changes with every start-up and shutdown, so a late step of an old run does nothing.
    std::uint64_t run = 0;
    std::chrono::nanoseconds startTime{0};
    // Shutdown leaves this set, along with relayAttached and installReported: modules, their
    // registration and the relay's subscription outlive a restart, so repeating any of them would
    // duplicate it.
    bool modulesCreated = false;
    engine::Coroutine startUpRoutine;
    bool relayAttached = false;
    bool installReported = false;
    // Failed or timed-out checks in the current run; Initialize sets it back to 0 so that a
    // relaunch gets its full number of retries.
    int cloudAttempts = 0;
    KLAppServices services;
    async::Event<> screenSizeChanged;
    async::Event<float> initializationProgress;
};

// The state is built on the first call, so code that runs during another file's static
// initialisation still finds it constructed.
HubState& H() {
    static HubState state;
    return state;
}

bool g_unhandledAttached = false;

void EnsureScreenResizeWatcher() {
    HubState& h = H();
    if (!h.screenResizeWatcher) h.screenResizeWatcher = KLAppModules::EnsureScreenResizeWatcher();
}

void EnsureLifecycleManager() {
    EnsureScreenResizeWatcher();
    HubState& h = H();
    if (h.lifecycle) return;
    // A manager already present in the scene is adopted before a new one is made, so registrations
    // and notifications stay with one object.
    if (auto* existing = engine::FindObjectOfType<KLAppLifecycleManager>(true)) {
        h.lifecycle = existing;
        return;
    }
    h.lifecycle = KLAppModules::CreateKeptComponent<KLAppLifecycleManager>();
}

// Measured on the monotonic clock, so a change of the device's wall clock during start-up does not
// distort the duration.
std::chrono::nanoseconds Elapsed() { return engine::Time::Monotonic() - H().startTime; }

void FinishInitialization(const std::shared_ptr<KLArguments>& arguments) {
    HubState& h = H();
    engine::SafeCall(TAG, "the debug overlay", [] { KLAppModules::ShowDebugOverlay(); });
    engine::Log::Info("[KLApp] initialization time = " + KLAppModules::FormatDuration(Elapsed()));
    engine::SafeCall(TAG, "the install report", [&] {
        if (!h.installReported && KLAppModules::IsInstall()) {
            // Set before the report is sent: if ReportInstall throws, SafeCall ends the step, and
            // a restart in the same process does not send a second one.
            h.installReported = true;
            KLAppModules::ReportInstall(h.services, Elapsed());
        }
    });
    // No screen of its own: the splash, still shown, covers this load.
    KLAppModules::LoadFirstScene(arguments->GameFirstScene);
}

// Both parameters are taken by value because the coroutine outlives the call that created it; a
// reference to the caller's shared_ptr could dangle after the first suspension.
engine::Routine InitializeModules(std::shared_ptr<KLArguments> arguments, std::uint64_t run) {
    HubState& h = H();
    KLAppLifecycleManager* lifecycle = h.lifecycle.get();
    // The lifecycle manager's event survives a restart. Subscribing again in the next run would
    // log and report every module step twice.
    if (!h.relayAttached) {
        h.relayAttached = true;
        lifecycle->ModuleProgressEvent().Subscribe([](float p) { KLApp::UpdateModuleLoadingModuleProgress(p); });
    }
    co_await lifecycle->InitializeModules();
    // Modules may take many frames. If Shutdown ran meanwhile, h.run has moved on, and this run
    // must neither load a scene nor mark the hub as initialised.
    if (h.run != run) co_return;
    FinishInitialization(arguments);
    KLApp::InitializationProgressEvent().Raise(KLApp::FINISH_INITIALIZATION_PROGRESS);
    h.phase = Phase::Initialized;
}

void InitializeSecondStage(const std::shared_ptr<KLArguments>& arguments, std::uint64_t run) {
    HubState& h = H();
    // Migrations come before module creation because some constructors already read stored data,
    // such as the privacy policy's saved answer, and should find it in its migrated form.
    engine::SafeCall(TAG, "the data migration",
                     [&] { KLAppModules::RunMigrations(arguments->GameFixturesProvider, h.services); });
    KLApp::InitializationProgressEvent().Raise(KLApp::MIGRATION_SCRIPTS_RAN_PROGRESS);
    engine::SafeCall(TAG, "the creation date", [] { KLAppModules::SetCreationDateUserProperty(); });
    // StaticSetUp skips this when no engine is running yet, while the steps below dereference
    // h.lifecycle.
    EnsureLifecycleManager();
    if (!h.modulesCreated) {
        // Never twice, even when a row failed: the rows before it are registered already.
        h.modulesCreated = true;
        engine::SafeCall(TAG, "module creation", [&] { KLAppModules::CreateModules(arguments, h.services, *h.lifecycle); });
    }
    KLApp::InitializationProgressEvent().Raise(KLApp::MODULES_CREATED_PROGRESS);
    // The handle is kept so that Shutdown can stop a run whose modules are still being
    // initialised.
    h.startUpRoutine = h.lifecycle->StartCoroutine(InitializeModules(arguments, run));
}

// Waits for one check and, on failure, calls itself for the next. With 3 retries there are at most
// 4 checks: failures 1 to 3 raise cloudAttempts to 1, 2 and 3 and each starts another, while the
// fourth makes it 4, which is over the limit, so start-up goes on without the services. With 30
// seconds per wait, that is about two minutes at worst.
void WaitForCloudServices(std::shared_ptr<KLArguments> arguments, std::uint64_t run) {
    KLAppModules::WhenCloudServicesCheckEnds(
        [arguments, run] {
            HubState& h = H();
            // The pending wait is not cancelled by Shutdown, so its callback can still fire
            // afterwards. Without this test it would run a second start-up chain beside the new
            // one.
            if (h.run != run) return;
            // The same callback serves both an ended check and an expired time-out, so the state
            // is read again here. Running at this point means that the time ran out.
            KLAppModules::CloudCheck state = KLAppModules::CloudServicesCheck();
            if (state != KLAppModules::CloudCheck::Resolved) {
                ++h.cloudAttempts;
                const std::string why = state == KLAppModules::CloudCheck::Running ? "did not answer in time" : "failed";
                const std::string retries = std::to_string(KLApp::CLOUD_SERVICES_CHECK_RETRIES);
                if (h.cloudAttempts <= KLApp::CLOUD_SERVICES_CHECK_RETRIES) {
                    engine::Log::Warning("[KLApp] Cloud services dependency check " + why + "; retry " +
                                         std::to_string(h.cloudAttempts) + " of " + retries);
                    // Restart first, then wait: the wait ends as soon as the state is not Running,
                    // so one set up on the old Failed state could end at once and use up a retry.
                    KLAppModules::StartCloudServicesCheck();
                    WaitForCloudServices(arguments, run);
                    return;
                }
                engine::Log::Error("[KLApp] Cloud services dependency check " + why + " after " + retries +
                                   " retries; starting without cloud services");
            }
            // Also reached after the last retry failed, so the progress bar moves on to 0.1 either
            // way.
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
    // The one-time part. Logging starts first so that the following steps can log, and the
    // instance manager exists before the hooks that refer to it are installed.
    if (!h.staticSetUp) {
        h.staticSetUp = true;
        h.localSaveFolder = (std::filesystem::path(engine::Application::persistentDataPath()) / "LocalSaves/").string();
        KLAppModules::StartLogging();
        h.instanceManager = KLAppModules::CreateInstanceManager();
        KLAppModules::InitializeInstanceManager(*h.instanceManager);
        KLAppModules::StaticSetUp();
    }
    // Outside the one-time block on purpose: a first call made before the engine exists cannot
    // create scene objects, and a later call makes up for it.
    if (engine::Engine::Current() != nullptr) EnsureLifecycleManager();
    h.settingUp = false;
}

void KLApp::Initialize(std::shared_ptr<KLArguments> arguments, std::shared_ptr<engine::Prefab> splashLoadingScreen) {
    StaticSetUp();
    HubState& h = H();
    if (h.phase == Phase::Starting) {
        engine::Log::Error("[KLApp] Initialization already running. Should not initialize again!");
        return;
    }
    ReportProgress(START_PROGRESS);
    if (h.phase == Phase::Initialized) {
        engine::Log::Error("[KLApp] Already initialized. Should not initialize again!");
        return;
    }
    if (!arguments) {
        engine::Log::Warning("[KLApp] Initialized without arguments; the game supplies nothing");
        // Later steps dereference arguments without a test, so null is replaced by an empty object
        // here.
        arguments = std::make_shared<KLArguments>();
    }
    h.phase = Phase::Starting;
    // The new number makes every callback of an earlier run stale; the local copy travels with
    // this run's own callbacks.
    std::uint64_t run = ++h.run;
    h.cloudAttempts = 0;
    if (!g_unhandledAttached) {
        g_unhandledAttached = true;
        async::UnhandledRejection().Subscribe([](const std::exception_ptr& error) {
            engine::Log::Error("[KLApp] Unhandled promise exception:\n" + engine::ExceptionFullText(error));
        });
    }
    h.startTime = engine::Time::Monotonic();
    KLAppModules::CreateMainThreadQueue();
    KLAppModules::ShowSplash(std::move(splashLoadingScreen));
    KLAppModules::StartCloudServicesCheck();
    ReportProgress(FIREBASE_DEPENDENCIES_CHECKED_PROGRESS);
    WaitForCloudServices(std::move(arguments), run);
}

// Only gets as far as requesting the boot scene. Shutdown has put the phase back to NotStarted, so
// the Initialize call that scene's component makes passes the guards.
void KLApp::Reset() {
    Shutdown();
    LaunchApp();
}

void KLApp::Shutdown() {
    StaticSetUp();
    HubState& h = H();
    // Raised before anything is torn down, so that a callback fired by the teardown already counts
    // as stale.
    ++h.run;
    // A start-up still initialising modules ends here; the relaunch starts a new one.
    engine::Coroutine running = std::exchange(h.startUpRoutine, {});
    if (running) running.Stop();
    // Modules shut down while the objects kept by the instance manager still exist; those are
    // destroyed last. Web requests are aborted in between, which also catches any that a module
    // issued during its own shutdown.
    if (h.lifecycle) h.lifecycle->ShutdownModules();
    h.phase = Phase::NotStarted;
    KLAppModules::AbortWebRequests();
    KLAppModules::ShutdownInstanceManager(*h.instanceManager);
}

void KLApp::LaunchApp() {
    StaticSetUp();
    // Shutdown cleared the pools, so they are rebuilt before the scene load, whose objects may ask
    // for them.
    KLAppModules::InitializeInstanceManager(*H().instanceManager);
    engine::SceneManager::LoadScene(0);
}

void KLApp::ForcePersist() {
    StaticSetUp();
    if (H().lifecycle) H().lifecycle->ForcePersist();
}

void KLApp::ForceScreenResizeEvent() {
    // Does nothing until the watcher has been created; unlike its neighbours, this call does not
    // trigger the set-up.
    if (engine::Behaviour* watcher = H().screenResizeWatcher.get()) KLAppModules::ForceScreenResize(*watcher);
}

void KLApp::OnScreenSizeChanged() { H().screenSizeChanged.Raise(); }

bool KLApp::IsInitialized() { return H().phase == Phase::Initialized; }
bool KLApp::IsStarting() { return H().phase == Phase::Starting; }
async::Event<>& KLApp::ScreenSizeChangedEvent() { return H().screenSizeChanged; }
async::Event<float>& KLApp::InitializationProgressEvent() { return H().initializationProgress; }

void KLApp::ReportProgress(float progress) { H().initializationProgress.Raise(progress); }

// Maps the modules' own fraction onto the 0.2 to 0.9 stretch of the whole bar. With 2 of 4 modules
// done, progress is 0.5: the log says 50% and the bar gets 0.2 + 0.7 x 0.5 = 0.55.
void KLApp::UpdateModuleLoadingModuleProgress(float progress) {
    engine::Log::Info("Module initialization progress: " + std::to_string(static_cast<int>(std::floor(progress * 100.f))) + "%");
    ReportProgress(MODULES_CREATED_PROGRESS + (MODULES_LOADED_PROGRESS - MODULES_CREATED_PROGRESS) * progress);
}

engine::Behaviour* KLApp::RoutineManager() { return LifecycleManager(); }

KLAppLifecycleManager* KLApp::LifecycleManager() {
    StaticSetUp();
    // Needed when StaticSetUp returned early, either because it is already running further up the
    // stack or because no engine was current.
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

// This and the getters below return plain pointers that the hub's services own. They stay null if
// the module's row in CreateModules threw, so callers test them; Shutdown does not clear them.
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
    // Raised, not zeroed. If a test's run was 1 and the counter went back to 0, the next
    // Initialize would be run 1 again and a late callback of the old test would pass its check.
    ++h.run;
    h.startTime = {};
    h.modulesCreated = false;
    h.startUpRoutine = {};
    h.relayAttached = false;
    h.installReported = false;
    h.cloudAttempts = 0;
    h.services = KLAppServices{};
    // Assigning fresh events drops the subscribers of the previous test.
    h.screenSizeChanged = async::Event<>();
    h.initializationProgress = async::Event<float>();
    g_unhandledAttached = false;
}

}  // namespace kl

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_KLAPP{"KLApp", [] { kl::KLApp::ResetForTests(); }};
}  // namespace
