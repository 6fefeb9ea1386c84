#pragma once
// The composition root: the one place where the hub meets the concrete classes of every
// subsystem. KLAppModules.cpp holds the ordered module-creation table; the other functions are
// the start-up and shutdown steps of the hub that need a concrete class.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/TypeName.h"

namespace engine {
class Behaviour;
class Prefab;
}  // namespace engine

namespace kl {

class IFixturesProvider;
class IInstanceManager;
class KLAnalytics;
class KLAppLifecycleManager;
class KLArguments;
struct KLAppServices;

class KLAppModules {
public:
    // Static set-up: the database objects are kept through the instance manager, errors are
    // reported as non-fatal crashes.
    static void StaticSetUp();

    // The framework's log handler (history, crash reports), before anything else logs.
    static void StartLogging();
    static std::unique_ptr<IInstanceManager> CreateInstanceManager();
    // Loads the pool configurations (once) and builds the pools.
    static void InitializeInstanceManager(IInstanceManager& manager);
    // Every kept object destroyed at once, then the pools cleared; no singleton is made meanwhile.
    // A failure is logged.
    static void ShutdownInstanceManager(IInstanceManager& manager);

    // The screen-size watcher: the one alive, or a new kept one.
    static engine::Behaviour* EnsureScreenResizeWatcher();
    static void ForceScreenResize(engine::Behaviour& watcher);

    // The framework's main-thread queue's component.
    static void CreateMainThreadQueue();
    // The splash (a loading-screen template) shown until the first scene has loaded.
    static void ShowSplash(std::shared_ptr<engine::Prefab> splash);
    // Every web request in flight ended.
    static void AbortWebRequests();

    // The cloud-services dependency check.
    enum class CloudCheck { Running, Resolved, Failed };
    static void StartCloudServicesCheck();
    static CloudCheck CloudServicesCheck();
    // Runs then once the check has ended, or when the time-out has passed first.
    static void WhenCloudServicesCheckEnds(std::function<void()> then, float timeoutSeconds);

    // Runs the migrations (the framework's, then the game's) and keeps their record.
    static void RunMigrations(const std::shared_ptr<IFixturesProvider>& gameFixturesProvider, KLAppServices& services);
    // The "creation_date" user property: the local date of the first launch, stored once.
    static void SetCreationDateUserProperty();

    // Creates every module that exists, in the fixed order, and registers the marked ones.
    static void CreateModules(const std::shared_ptr<KLArguments>& arguments, KLAppServices& services,
                              KLAppLifecycleManager& lifecycle);

    // The analytics services behind the hub, in forwarding order.
    static void CreateAnalyticsSystems(KLAnalytics& hub);

    // The finishing steps: the debug overlay when the build configuration asks for it; the
    // start-up's duration as a time span ("c" form); the first scene (empty: build index 1),
    // loaded under the splash.
    static void ShowDebugOverlay();
    static std::string FormatDuration(std::chrono::nanoseconds elapsed);
    static void LoadFirstScene(const std::string& sceneName);

    // The first launch after install: sign-outs and the install event, reported once.
    static bool IsInstall();
    static void ReportInstall(KLAppServices& services, std::chrono::nanoseconds elapsed);

    // A scene object named after T, kept by the engine itself (a hub reset does not destroy it).
    template <class T>
    static T* CreateKeptComponent() {
        engine::GameObject* object = engine::GameObject::Create(engine::TypeNameOf<T>());
        engine::DontDestroyOnLoad(object);
        return object->AddComponent<T>();
    }
};

}  // namespace kl
