#pragma once
// The main-thread dispatcher: actions and routines queued from any thread run on the main
// thread in phase 4 of the next frame, first in first out across all threads (the engine's
// MainThreadQueue). A throwing action is logged and the others still run.
//
//   async::MainThreadDispatcher::Enqueue([=] { model->Apply(result); });   // from a worker
//
// Its scene object, "MainThreadDispatcher", is made on first use (Instance()) and kept by the
// engine across scene loads and resets. The queue does not live in the object: destroying the
// object drops nothing, and queued routines get a new host when they start.

#include <functional>

#include "platform/async/Task.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace async {

class MainThreadDispatcher : public engine::Behaviour {
public:
    // The live dispatcher; makes its scene object when there is none. Main thread.
    static MainThreadDispatcher* Instance();
    static bool Exists();

    // Any thread.
    static void Enqueue(std::function<void()> action);
    // Any thread: the routine starts on the dispatcher in phase 4 of the next frame.
    static void Enqueue(engine::Routine routine);
    // Any thread: a task that ends once the action ran on the main thread (failing with its throw).
    static Task<void> EnqueueAsync(std::function<void()> action);

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace async
