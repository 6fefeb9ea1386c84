#pragma once
// The phases of one frame, and hooks that other parts of the platform layer (HTTP, bundles,
// SDK stand-ins, the window backend) add to a phase without the core knowing them.

#include <functional>

namespace engine {

// One frame runs these phases in this order. Tests depend on the order.
enum class FramePhase : int {
    BackendEvents = 1,         // (1) input, the back key, window focus and pause, quit
    Start = 2,                 // (2) start for components added since the last frame
    Update = 3,                // (3) update
    MainThreadQueue = 4,       // (4) dispatcher actions, task continuations, due delays (FIFO)
    Routines = 5,              // (5) next-frame resumptions, then due time, condition and custom waits
    AsyncCompletions = 6,      // (6) scene loads, bundle loads and downloads, HTTP completions
    Animators = 7,             // (6a) animators, after the completions
    LateUpdate = 8,            // (7) late update
    Layout = 9,                // (7a) layout rebuilds
    Render = 10,               // (8) render
    EndOfFrame = 11,           // (9) end-of-frame resumptions, SDK stand-in callbacks
    DeferredDestruction = 12,  // (10) objects destroyed during the frame go away
};

using FrameHookId = int;

// Adds a hook run once per frame in the phase, after the phase's own work, in the order added.
// Main thread only. Hooks may add or remove hooks while they run; changes apply next frame.
FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook);
void RemoveFrameHook(FrameHookId id);

// Runs the hooks of one phase; called by the frame loop. An exception from a hook is logged
// and ends only that hook.
void RunFrameHooks(FramePhase phase);

}  // namespace engine
