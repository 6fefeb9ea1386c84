/*
 * Keeps a process-wide table from function name to handlers, one per component type, and delivers
 * events through it. Insert and Remove edit the table under its mutex. Send copies the matching
 * handlers under the same mutex, then calls them unlocked for the target's components.
 */
#include "platform/engine/animation/AnimationEvents.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace engine {
namespace {

struct Entry {
    std::type_index type;
    AnimationEvents::Handler handler;
};

// The mutex guards byName. The transparent comparator std::less<> lets Remove look up a
// string_view without building a string.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::vector<Entry>, std::less<>> byName;
};

// Created on first use, so it is ready whichever static initialiser runs first, and not deleted,
// so it also outlasts static destruction.
Registry& TheRegistry() {
    static Registry* registry = new Registry();  // registrations come from static initialisers
    return *registry;
}

}  // namespace

void AnimationEvents::Insert(std::type_index type, std::string functionName, Handler handler) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto& entries = r.byName[std::move(functionName)];
    // Registering the same type and name again replaces the handler and keeps its place in the
    // list.
    for (Entry& e : entries) {
        if (e.type == type) {
            e.handler = std::move(handler);
            return;
        }
    }
    entries.push_back(Entry{type, std::move(handler)});
}

void AnimationEvents::Remove(std::type_index type, std::string_view functionName) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(functionName);
    if (it == r.byName.end()) return;
    std::erase_if(it->second, [&](const Entry& e) { return e.type == type; });
    if (it->second.empty()) r.byName.erase(it);
}

int AnimationEvents::Send(GameObject& target, const AnimationEvent& event) {
    // A copy, so that handlers run without the lock: one that registers or unregisters would
    // otherwise lock the mutex a second time. Such changes take effect from the next Send.
    std::vector<Entry> entries;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.byName.find(event.functionName);
        if (it != r.byName.end()) entries = it->second;
    }
    // Receivers may destroy components or the object: hold handles, not pointers.
    std::vector<Ref<Component>> components;
    for (Component* c : target.GetAllComponents()) components.emplace_back(c);
    int received = 0;
    for (const Ref<Component>& ref : components) {
        Component* c = ref.get();
        // An earlier receiver may have destroyed this component.
        if (c == nullptr) continue;
        // The receiver registered for the component's own type goes first, then one of a base.
        const Entry* chosen = nullptr;
        for (const Entry& e : entries) {
            if (e.type == std::type_index(typeid(*c))) {
                chosen = &e;
                break;
            }
        }
        bool handled = false;
        std::string where = "animation event '" + event.functionName + "'";
        if (chosen != nullptr) {
            SafeCall(c->TypeName(), where, [&] { handled = chosen->handler(*c, event); });
            // Counts as received even when the handler threw and left the flag false.
            handled = true;
        } else {
            // Without an exact match, the entries are tried in registration order. A handler
            // returns false when its dynamic_cast fails; the first that accepts the component, or
            // throws, ends the search, so a component gets the event at most once.
            for (const Entry& e : entries) {
                bool tookIt = false;
                bool returned = SafeCall(c->TypeName(), where, [&] { tookIt = e.handler(*c, event); });
                if (tookIt || !returned) {
                    handled = true;
                    break;
                }
            }
        }
        if (handled) ++received;
    }
    if (received == 0) {
        Log::Error("[Animator] animation event '" + event.functionName + "' on '" + target.name() + "' has no receiver");
    }
    return received;
}

}  // namespace engine
