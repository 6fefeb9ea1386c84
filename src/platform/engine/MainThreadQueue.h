#pragma once
// The frame's queue of work for the main thread: any thread posts, phase 4 runs what was posted
// before it began, in posting order across all threads. Work posted while it drains waits for
// the next frame. A throw is logged and the drain goes on. The dispatcher and task
// continuations use it (async/MainThreadDispatcher.h, async/Task.h).

#include <cstddef>
#include <functional>

namespace engine {

class MainThreadQueue {
public:
    static void Post(std::function<void()> action);
    static std::size_t PendingCount();

    // The engine's phase-4 work (main thread).
    static void Drain();
    // Drops what is queued without running it; returns how many. Engine teardown.
    static std::size_t Discard();
};

}  // namespace engine
