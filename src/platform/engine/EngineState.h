/*
 * Keeps the data of one engine in Engine::Impl and declares, in EngineInternals, the functions
 * that change it. The objects list owns the GameObjects and each of those owns its components,
 * while other lists refer to them by raw pointer or Ref. Destruction takes two steps: a dead item
 * leaves a null hole in its list and moves to a trash list, then Flush closes the holes and frees
 * the memory. Messages sent through Guard may throw: the exception is logged and the engine
 * carries on.
 */
#pragma once
// The engine's internal state, shared by the engine's own source files. Not for other code.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/SceneManager.h"

namespace engine::detail {

// The roots are not owned here and stand only for top-level objects; a child is reached through
// its parent's transform.
struct SceneRecord {
    int handle = 0;
    std::string name;
    std::string path;
    int buildIndex = -1;
    bool loaded = true;
    std::vector<GameObject*> roots;
};

// The operation object handed out for scene loads and unloads.
class SceneOperation final : public AsyncOperation {
public:
    using AsyncOperation::Complete;
    using AsyncOperation::SetProgress;
};

// Serves loads and unloads alike. Activate takes a definition, a build index and a mode, while
// UnloadNow takes just a handle.
struct PendingSceneOp {
    bool unload = false;
    std::shared_ptr<SceneOperation> op;
    SceneDefinition definition;
    int buildIndex = -1;
    LoadSceneMode mode = LoadSceneMode::Single;
    int unloadHandle = 0;
    int startFrame = 0;
    std::int64_t startNs = 0;
};

// The arrays are indexed by the integer value of a KeyCode, so KeyCode::Count itself is one past
// the end.
struct InputState {
    bool held[static_cast<int>(KeyCode::Count)] = {};
    bool down[static_cast<int>(KeyCode::Count)] = {};
    bool up[static_cast<int>(KeyCode::Count)] = {};
    Vector2 mouse{};
    bool button = false;
    bool buttonDown = false;
    bool buttonUp = false;
    std::vector<int> pointersHeld;
    std::vector<PointerEvent> events;
};

struct Timer {
    std::int64_t due;
    Engine::TimerId id;
};

}  // namespace engine::detail

namespace engine {

struct Engine::Impl {
    Impl();

    // Members are destroyed in reverse order of declaration, so the clock and the backend outlive
    // the objects, routines and timers declared below.
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IBackend> backend;
    std::uint64_t serial = 0;

    // Frame time in nanoseconds.
    std::int64_t startMonotonicNs = 0;
    std::int64_t lastFrameMonotonicNs = -1;
    std::int64_t unscaledDeltaNs = 0;
    std::int64_t scaledDeltaNs = 0;
    // Whole nanoseconds add up exactly, where floating-point seconds would lose small steps as the
    // total grows; 64 bits hold about 292 years.
    std::int64_t unscaledTimeNs = 0;
    std::int64_t scaledTimeNs = 0;
    double timeScale = 1.0;
    int frameCount = 0;
    int phase = 0;

    bool quitRequested = false;
    bool quit = false;
    bool tearingDown = false;
    bool focused = true;
    bool paused = false;

    // Objects, in creation order; destroyed ones are null until the end of the frame.
    std::vector<std::unique_ptr<GameObject>> objects;
    // Not owning. An entry's position is the behaviour's registryIndex_, so destruction sets the
    // entry to null and leaves the renumbering to Flush.
    std::vector<Behaviour*> behaviours;
    std::vector<Ref<Behaviour>> pendingStart;
    std::vector<Ref<Object>> destroyQueue;
    // Destroyed items wait here, so that pointers still in use further up the call stack stay
    // valid until Flush.
    std::vector<std::unique_ptr<GameObject>> trashObjects;
    std::vector<std::unique_ptr<Component>> trashComponents;
    std::vector<Ref<GameObject>> ownersWithHoles;
    bool registryHoles = false;
    int buildScopeDepth = 0;
    std::vector<Ref<Behaviour>> deferredWake;
    // Objects whose layout inputs changed since the layout phase last ran.
    std::vector<Ref<GameObject>> layoutChanged;
    bool layoutAllChanged = false;
    int layoutMarksOff = 0;

    // Scenes.
    std::map<int, detail::SceneRecord> scenes;
    std::vector<int> loadedScenes;  // in load order, without the keep scene
    int activeScene = 0;
    int keepScene = 0;
    // Starts at 1, so 0 is free to be the value of activeScene and keepScene before they are set.
    int nextSceneHandle = 1;
    // Used as a stack: a new object goes to the scene at the back, and to activeScene only when
    // this is empty.
    std::vector<int> buildingScenes;
    std::vector<SceneDefinition> buildSettings;
    std::map<int, SceneResolver> resolvers;
    int nextResolverToken = 1;
    // The transparent std::less<> lets a string_view be looked up without building a std::string.
    std::map<std::string, double, std::less<>> loadDurations;
    std::vector<detail::PendingSceneOp> sceneOps;
    std::vector<detail::PendingSceneOp> directLoads;

    std::map<std::string, std::shared_ptr<Prefab>> prefabs;

    detail::RoutineScheduler routines;

    // The key is (due, id), so equal due times run in the order of asking: (500, 7) sorts before
    // (500, 9), and both before (600, 3).
    std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> timers;
    // Gives the due time for an id, which is needed to form the key in timers; the two maps must
    // change together.
    std::map<TimerId, std::int64_t> timerDue;
    TimerId nextTimerId = 1;

    detail::InputState input;
};

namespace detail {

// Everything the engine does to objects, with access to their private parts.
struct EngineInternals {
    static Engine::Impl& Require();
    static Engine::Impl* Current();

    // Objects and components.
    static GameObject* CreateObject(std::string name, std::unique_ptr<Transform> transform);
    static Component* Attach(GameObject* owner, std::unique_ptr<Component> component);
    static void Wake(Behaviour* b);
    static bool Started(const Behaviour* b) { return b->started_; }
    static void RunStart(Behaviour* b);
    static void Enable(Behaviour* b);
    static void Disable(Behaviour* b);
    static void SetEnabled(Behaviour* b, bool value);
    static void SetActive(GameObject* go, bool value);
    static void PropagateActive(GameObject* go, bool parentActive);
    static void Destroy(Object* object);
    static void DestroyImmediate(Object* object);
    static void DestroyObjectNow(GameObject* go);
    static void DestroyComponentNow(Component* c);
    static void KeepAcrossLoads(Object* object);
    static void EndBuildScope();
    static void RunDestroyQueue();
    static void Flush();

    // Hierarchy.
    static std::vector<GameObject*>& SceneRoots(int handle);
    static void MoveToScene(GameObject* go, int handle);
    static void SetParent(Transform* t, Transform* parent, bool worldPositionStays);
    static void NotifyParentChanged(GameObject* go);

    // Messages.
    template <class F>
    static void Guard(const Object* where, const char* message, F&& f);
    static void Broadcast(const char* message, const std::function<void(Behaviour*)>& send);
    static void SetFocus(bool focused);
    static void SetPaused(bool paused);
    static void DoQuit();

    // Scenes.
    static std::optional<SceneDefinition> FindScene(std::string_view nameOrPath, int& buildIndex);
    static std::shared_ptr<AsyncOperation> QueueLoad(std::string_view nameOrPath, int buildIndex, LoadSceneMode mode,
                                                     bool direct);
    static void Activate(const SceneDefinition& definition, int buildIndex, LoadSceneMode mode);
    static void UnloadNow(int handle);
    static void RunSceneOps();
    static void ApplyDirectLoads();
    static int NewScene(std::string name, std::string path, int buildIndex);
};

// The flags set before the message stay set when it throws. `where` is read after f has run, so it
// must still be in memory then, even if f destroyed it; the trash lists see to that.
template <class F>
void EngineInternals::Guard(const Object* where, const char* message, F&& f) {
    try {
        f();
    } catch (...) {
        LogException(where->TypeName(), message, std::current_exception());
    }
}

}  // namespace detail
}  // namespace engine
