#pragma once
// One registry of process-wide state (statics, SDK stand-ins, shared clients) that tests make
// forget between cases. Each piece registers its reset once, where it is defined, so that a
// stand-in added later cannot be missed; the test runner calls ResetProcessState() around every
// test.

#include <functional>
#include <string>
#include <vector>

namespace base {

enum class ResetStage {
    // Runs first, in registration order: work still running elsewhere ends (worker pools drain,
    // transfers stop) before any state is forgotten.
    Quiesce,
    // Then every other reset, newest registration first, so higher layers forget before the
    // layers they stand on.
    State,
};

void RegisterReset(std::string name, std::function<void()> reset, ResetStage stage = ResetStage::State);

// Runs every registered reset; a throwing reset does not stop the others (what it threw is
// rethrown after all have run, so a test sees it).
void ResetProcessState();

// The registered names, in registration order.
std::vector<std::string> RegisteredResets();

// For a namespace-scope registration next to the state it resets:
//   static const base::ResetRegistration reset{"Install", [] { g_isInstall.reset(); }};
struct ResetRegistration {
    ResetRegistration(std::string name, std::function<void()> reset, ResetStage stage = ResetStage::State) {
        RegisterReset(std::move(name), std::move(reset), stage);
    }
};

}  // namespace base
