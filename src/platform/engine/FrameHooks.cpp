/*
 * Keeps one list of callbacks per frame phase and runs a phase's list on request. The lists and
 * the id counter belong to the process, not to an engine, so a hook stays until it is removed,
 * even when the engine is replaced. Nothing here locks.
 */
#include "platform/engine/FrameHooks.h"

#include <exception>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace engine {
namespace {

struct Hook {
    FrameHookId id;
    std::function<void()> fn;
    bool removed = false;
};

// A phase's hooks, run in place: hooks added while they run wait in `added`, and removed ones
// stay (marked) until the run ends, so that no hook moves or goes while it runs.
struct PhaseHooks {
    std::vector<Hook> hooks;
    std::vector<Hook> added;
    bool running = false;
};

// The enum runs from 1 to 12, so this is 13 and slot 0 is unused.
constexpr int PHASE_COUNT = static_cast<int>(FramePhase::DeferredDestruction) + 1;

PhaseHooks& Phase(FramePhase phase) {
    static PhaseHooks phases[PHASE_COUNT];
    return phases[static_cast<int>(phase)];
}

FrameHookId g_nextId = 1;

}  // namespace

FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook) {
    // Ids are unique across phases, which is why removal needs no phase.
    FrameHookId id = g_nextId++;
    PhaseHooks& p = Phase(phase);
    (p.running ? p.added : p.hooks).push_back({id, std::move(hook)});
    return id;
}

void RemoveFrameHook(FrameHookId id) {
    for (int i = 0; i < PHASE_COUNT; ++i) {
        PhaseHooks& p = Phase(static_cast<FramePhase>(i));
        // The running loop does not touch `added`, so erasing from it is possible even during a
        // run.
        if (std::erase_if(p.added, [id](const Hook& h) { return h.id == id; }) > 0) return;
        for (auto it = p.hooks.begin(); it != p.hooks.end(); ++it) {
            if (it->id != id) continue;
            if (p.running) {
                it->removed = true;
            } else {
                p.hooks.erase(it);
            }
            return;
        }
    }
}

void RunFrameHooks(FramePhase phase) {
    PhaseHooks& p = Phase(phase);
    if (p.hooks.empty() && p.added.empty()) return;
    p.running = true;
    for (std::size_t i = 0; i < p.hooks.size(); ++i) {
        Hook& h = p.hooks[i];
        // A hook removed by an earlier one in the same run is skipped at once.
        if (h.removed) continue;
        try {
            h.fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("frame hook failed: ") + e.what());
        } catch (...) {
            Log::Error("frame hook failed with an unknown exception");
        }
    }
    p.running = false;
    std::erase_if(p.hooks, [](const Hook& h) { return h.removed; });
    // Appending after the run keeps the order in which hooks were added.
    for (Hook& h : p.added) p.hooks.push_back(std::move(h));
    p.added.clear();
}

}  // namespace engine
