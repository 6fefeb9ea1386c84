#include "platform/engine/FrameHooks.h"

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace engine {
namespace {

struct Hook {
    FrameHookId id;
    FramePhase phase;
    std::function<void()> fn;
};

std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks;
    return hooks;
}

FrameHookId g_nextId = 1;

}  // namespace

FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook) {
    FrameHookId id = g_nextId++;
    Hooks().push_back({id, phase, std::move(hook)});
    return id;
}

void RemoveFrameHook(FrameHookId id) {
    auto& hooks = Hooks();
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->id == id) {
            hooks.erase(it);
            return;
        }
    }
}

void RunFrameHooks(FramePhase phase) {
    // Snapshot: a hook may add or remove hooks while it runs.
    std::vector<Hook> snapshot;
    for (const auto& h : Hooks()) {
        if (h.phase == phase) snapshot.push_back(h);
    }
    for (auto& h : snapshot) {
        bool stillThere = false;
        for (const auto& live : Hooks()) {
            if (live.id == h.id) {
                stillThere = true;
                break;
            }
        }
        if (!stillThere) continue;
        try {
            h.fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("frame hook failed: ") + e.what());
        } catch (...) {
            Log::Error("frame hook failed with an unknown exception");
        }
    }
}

}  // namespace engine
