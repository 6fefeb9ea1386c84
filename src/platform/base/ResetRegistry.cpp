/*
 * Collects named callbacks that clear process-wide state and runs them on demand in two stages.
 * Registration appends to one mutex-guarded list; a run works on a copy of it, first the Quiesce
 * entries forwards, then the State entries backwards.
 */
#include "platform/base/ResetRegistry.h"

#include <exception>
#include <mutex>

namespace base {
namespace {

struct Entry {
    std::string name;
    std::function<void()> reset;
    ResetStage stage;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;
};

// Built on first use: registrations run during static initialisation, in any order.
Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: statics may reset during exit
    return *registry;
}

}  // namespace

// An empty function is dropped here, since calling it later would throw. Names are not checked for
// duplicates.
void RegisterReset(std::string name, std::function<void()> reset, ResetStage stage) {
    if (!reset) return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.entries.push_back(Entry{std::move(name), std::move(reset), stage});
}

void ResetProcessState() {
    std::vector<Entry> entries;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        // Copied so that callbacks run without the lock: one that registers another reset does not
        // deadlock, and the newcomer waits for the next run.
        entries = r.entries;
    }
    std::exception_ptr first;
    auto run = [&](const Entry& e) {
        try {
            e.reset();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    };
    // Registered as Quiesce A, State B, State C, Quiesce D, the order is A, D, C, B.
    for (const Entry& e : entries)
        if (e.stage == ResetStage::Quiesce) run(e);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->stage == ResetStage::State) run(*it);
    if (first) std::rethrow_exception(first);
}

std::vector<std::string> RegisteredResets() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    names.reserve(r.entries.size());
    for (const Entry& e : r.entries) names.push_back(e.name);
    return names;
}

}  // namespace base
