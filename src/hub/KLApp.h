#pragma once
// The framework's static hub. The boot scene's component hands it the game's KLArguments through
// KLApp::Initialize; from there it runs the start-up sequence over later frames:
//
//   0     Initialize passed its guard
//   0.05  the cloud-services dependency check started (retried three times, each attempt
//         bounded by a time-out, then start-up goes on without the cloud services)
//   0.1   the check succeeded
//   0.15  the data migrations ran (the framework's, then the game's)
//   0.2   the modules were created (once per process, in the fixed order of KLAppModules.cpp)
//   ...   0.2 + 0.7 x done / total while the lifecycle manager initialises them one by one
//   1     finishing steps done and the first scene asked for; IsInitialized is true
//
// Afterwards every service is reached through a static property: null until its module exists.
// A save restore shuts the modules down, destroys the objects the instance manager keeps and
// starts again from the boot scene; the module objects stay and are initialised again.
//
// Main thread only. Module interfaces are only declared (in KLAppServices.h), so including this
// header brings no subsystem in.

#include <chrono>
#include <memory>
#include <string>

#include "hub/KLAppServices.h"
#include "platform/async/Event.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace engine {
class Prefab;
}

namespace kl {

class IInstanceManager;
class KLAppLifecycleManager;
class KLArguments;

class KLApp {
public:
    static constexpr float START_PROGRESS = 0.f;
    static constexpr float FIREBASE_DEPENDENCIES_CHECKED_PROGRESS = 0.05f;
    static constexpr float FIREBASE_INITIALIZED_PROGRESS = 0.1f;
    static constexpr float MIGRATION_SCRIPTS_RAN_PROGRESS = 0.15f;
    static constexpr float MODULES_CREATED_PROGRESS = 0.2f;
    static constexpr float MODULES_LOADED_PROGRESS = 0.9f;
    static constexpr float FINISH_INITIALIZATION_PROGRESS = 1.0f;

    // Failed dependency checks are retried this many times before start-up goes on without them.
    static constexpr int CLOUD_SERVICES_CHECK_RETRIES = 3;
    // One check that has not answered by then counts as failed.
    static constexpr float CLOUD_SERVICES_CHECK_TIMEOUT_SECONDS = 30.f;

    // Starts the sequence and returns at once. Refused with an error line: while a start-up is
    // running (no other effect), and once it has finished (after reporting 0). Null arguments
    // count as empty ones. The splash is a loading-screen template (its root carries a
    // LoadingScreenBase), shown until the first scene has loaded.
    static void Initialize(std::shared_ptr<KLArguments> arguments, std::shared_ptr<engine::Prefab> splashLoadingScreen = nullptr);
    // Shutdown, then relaunch.
    static void Reset();
    // Every started module shut down in reverse order; every object the instance manager keeps is
    // destroyed at once (database files are closed when this returns), then its pools are cleared.
    static void Shutdown();
    // Pools rebuilt, then the boot scene (build index 0) loaded.
    static void LaunchApp();
    // Every started module asked to save now, in order.
    static void ForcePersist();

    static void ForceScreenResizeEvent();
    static void OnScreenSizeChanged();

    static bool IsInitialized();
    // Between a start-up's guard and its end.
    static bool IsStarting();
    static async::Event<>& ScreenSizeChangedEvent();
    static async::Event<float>& InitializationProgressEvent();

    // The lifecycle manager's component: the host of the framework's per-frame routines. Made
    // (with the instance manager) on first use.
    static engine::Behaviour* RoutineManager();
    static KLAppLifecycleManager* LifecycleManager();
    static IInstanceManager& InstanceManager();
    // The persistent data folder joined with "LocalSaves/".
    static const std::string& LocalSaveFolder();

    static class DevTools* DevTools();
    static IAds* Ads();
    static IRemoteConfig* RemoteConfig();
    static IDLCManager* DLC();
    static ICredits* Credits();
    static IShop* Shop();
    static ISocialNetwork* Social();
    static IKLRealWorldClocks* Clocks();
    static IKLLocalSave* LocalSave();
    static ICloudSaveServices* CloudSave();
    static IRatingProvider* Rating();
    static IAudioManager* Audio();
    static IKLLogin* Login();
    static IPrivacyPolicy* PrivacyPolicy();
    static IAuthProvider* Auth();
    static ICloudStorage* CloudStorage();
    // Inside the framework only.
    static IIAPManager* IAP();

    // The services the hub keeps (the composition root fills them).
    static KLAppServices& Services();

    // The module-progress relay: logs "Module initialization progress: {0}%" and reports
    // 0.2 + 0.7 x progress.
    static void UpdateModuleLoadingModuleProgress(float progress);

    // Forgets every process-wide state: services, flags, subscribers, the instance manager.
    // Tests, between engines.
    static void ResetForTests();

private:
    static void StaticSetUp();
    static void ReportProgress(float progress);
};

}  // namespace kl
