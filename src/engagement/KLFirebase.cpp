/*
 * Runs Firebase's dependency check in the background and publishes its outcome through three
 * atomics, so callers on other threads can poll without a lock. A check moves the state from Idle
 * or Failed to Checking, and its continuation ends it as Resolved or Failed. The status is stored
 * before the state, so a reader who sees the end of a check also finds its answer.
 */
#include "engagement/KLFirebase.h"

#include <exception>
#include <string>

#include "frame/KLDebug.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/SafeCall.h"

namespace kl {
namespace {

using sdk::firebase::DependencyStatus;

std::atomic<int> g_state{static_cast<int>(KLFirebase::CheckState::Idle)};
std::atomic<DependencyStatus> g_status{DependencyStatus::UnavailableOther};
std::atomic<bool> g_resolved{false};

}  // namespace

void KLFirebase::CheckFirebaseDependencies() {
    if (g_resolved.load(std::memory_order_acquire)) {
        KLDebug::Log("[KLFirebase] Dependencies already resolved");
        return;
    }
    int expected = static_cast<int>(CheckState::Idle);
    int failed = static_cast<int>(CheckState::Failed);
    int checking = static_cast<int>(CheckState::Checking);
    // At most one caller wins the move to Checking when several arrive together. A failed exchange
    // overwrites its expected value, so Failed needs a variable of its own: from state 3 the first
    // attempt leaves 3 in expected, and the second matches and stores 1.
    if (!g_state.compare_exchange_strong(expected, checking) && !g_state.compare_exchange_strong(failed, checking)) {
        KLDebug::Log("[KLFirebase] Dependency check already running");
        return;
    }
    KLDebug::Log("[KLFirebase] Checking and Fixing dependecies ...");
    // Chosen here and captured by value, so the continuation need not query the engine from the
    // SDK's thread.
    const auto level =
        engine::Application::isDevelopmentBuild() ? sdk::firebase::LogLevel::Verbose : sdk::firebase::LogLevel::Assert;
    sdk::firebase::FirebaseApp::CheckAndFixDependenciesAsync().ContinueWith([level](
                                                                                const async::SdkTask<DependencyStatus>& task) {
        // Stays in force when the task faulted or was cancelled, so an answer from an earlier
        // check does not survive.
        DependencyStatus status = DependencyStatus::UnavailableOther;
        if (task.IsCompletedSuccessfully()) {
            status = task.Result();
        } else {
            // Only a faulted task has an exception to take; a cancelled one gets a fixed text.
            KLDebug::LogError("[KLFirebase] Dependency check failed: " +
                              (task.IsFaulted() ? engine::ExceptionText(task.Exceptions().front()) : std::string("cancelled")));
        }
        g_status.store(status);
        if (status == DependencyStatus::Available) {
            KLDebug::Log("[KLFirebase] All Firebase dependencies resolved.");
            sdk::firebase::FirebaseApp::SetLogLevel(level);
            // Published last: whoever sees the flag sees the log level set.
            g_resolved.store(true, std::memory_order_release);
            g_state.store(static_cast<int>(CheckState::Resolved), std::memory_order_release);
        } else {
            KLDebug::LogError(std::string("Could not resolve all Firebase dependencies. Dependency Status: ") +
                              sdk::firebase::ToString(status));
            g_state.store(static_cast<int>(CheckState::Failed), std::memory_order_release);
        }
    });
}

bool KLFirebase::FirebaseDependenciesResolved() { return g_resolved.load(std::memory_order_acquire); }

KLFirebase::CheckState KLFirebase::State() { return static_cast<CheckState>(g_state.load(std::memory_order_acquire)); }

DependencyStatus KLFirebase::LastDependencyStatus() { return g_status.load(); }

namespace {

void ForgetKLFirebase() {
    g_state.store(static_cast<int>(KLFirebase::CheckState::Idle));
    g_status.store(DependencyStatus::UnavailableOther);
    g_resolved.store(false);
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_KLFIREBASE{"KLFirebase", ForgetKLFirebase};

}  // namespace

}  // namespace kl
