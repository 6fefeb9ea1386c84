#pragma once
// The framework's queue of actions for the main thread. Any thread queues; once per frame (in
// the update) the actions queued before that frame run, in queue order. A throwing action is
// logged and the others still run. The queue outlives the component: actions queued while no
// instance lives (a restart destroys it) run once the next one exists.

#include <cstddef>
#include <functional>

#include "frame/KLSingleton.h"

namespace kl {

class MoxelMainThread : public KLSingleton<MoxelMainThread> {
public:
    // Any thread.
    static void QueueEvent(std::function<void()> action);
    static std::size_t PendingCount();

    void Update() override;

    // Runs what was queued before this call (main thread). The update calls it.
    static void Drain();
};

}  // namespace kl
