#pragma once
// The engine: one current instance at a time, owning every scene object, the routines, the
// scenes and the frame loop. Tests make one per test through testing::HeadlessEngine
// (backends/headless/HeadlessEngine.h); a new one may be made once the old one is gone.
//
// One frame (RunFrame) runs these phases in this order; after each phase's own work come the
// frame hooks added for it (FrameHooks.h). Tests depend on this order.
//
//   1  BackendEvents       the clock is sampled (Time); input of the frame; the back key; focus
//                          and pause messages (OnApplicationFocus / OnApplicationPause); a quit
//                          from the backend (OnApplicationQuit, then the loop ends). Then
//                          direct scene loads asked for in an earlier frame are applied.
//   2  Start               Start of behaviours enabled since the last frame (also those that
//                          other Starts add in this phase)
//   3  Update              Update of every started, enabled and active behaviour
//   4  MainThreadQueue     due CallAfter timers (task delays), then the main-thread queue:
//                          dispatcher actions and task continuations, first in first out; what
//                          is queued while it drains waits for the next frame
//   5  Routines            next-frame resumptions, then time waits (scaled, then realtime) that
//                          are due, then conditions (WaitUntil / WaitWhile / awaited tasks),
//                          then custom waits, each tested once
//   6  AsyncCompletions    asynchronous scene loads and unloads (progress, activation,
//                          completion handlers), then hooks: bundles, downloads, HTTP
//      Animators (6a)      hooks only
//   7  LateUpdate          LateUpdate of every started, enabled and active behaviour
//      Layout (7a)         hooks only
//   8  Render              the backend draws (the headless one draws nothing)
//   9  EndOfFrame          WaitForEndOfFrame resumptions, then hooks (SDK stand-in callbacks)
//  10  DeferredDestruction objects and components given to Destroy during the frame go away;
//                          then memory of everything destroyed in the frame is released
//
// A quit asked for with Application::Quit() is carried out after phase 10 of that frame.
// Whatever the engine promises to do "later" never runs inside the call that asked.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/engine/Backend.h"
#include "platform/engine/Clock.h"
#include "platform/engine/FrameHooks.h"

namespace engine {

class Engine {
public:
    // Without a clock, the machine's; without a backend, a headless one.
    explicit Engine(std::unique_ptr<IClock> clock = nullptr, std::unique_ptr<IBackend> backend = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine now alive, or nullptr.
    static Engine* Current();
    // The same; throws std::logic_error when there is none.
    static Engine& Require();
    // True on the thread that made the current engine.
    static bool IsMainThread();
    // Unique within the process (the first engine made is 1), so that state kept per engine
    // outside it can tell a new engine from an old one at the same address.
    std::uint64_t serial() const;

    // Runs one frame. Returns false once the engine has quit (and then does nothing).
    bool RunFrame();
    bool HasQuit() const;
    // Application::Quit: OnApplicationQuit to every behaviour after this frame, then the loop ends.
    void RequestQuit();

    IClock& clock() const;
    IBackend& backend() const;
    // The phase now running; 0 between frames.
    int currentPhase() const;

    // Runs fn once on the main thread, in phase 4 of the first frame whose (unscaled) time is
    // at least `delay` after this frame's. Returns an id for CancelCall. Main thread only.
    using TimerId = std::uint64_t;
    TimerId CallAfter(std::chrono::nanoseconds delay, std::function<void()> fn);
    void CancelCall(TimerId id);

    // The application's state as the messages told it.
    bool isFocused() const;
    bool isPaused() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// While one of these lives, components added do not wake; when the outermost one ends, each of
// them wakes in the order added (Awake, then OnEnable), as a scene or template does once its
// builder has run. Instantiate and scene loads open one around their builders.
class BuildScope {
public:
    BuildScope();
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;
};

}  // namespace engine
