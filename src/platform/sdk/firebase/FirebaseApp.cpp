/*
 * Keeps the named apps in a process-wide map and answers dependency checks with a status that can
 * be set beforehand. A check either runs at once as a task or, while checks are held, leaves a
 * completion source in a list that ReleaseDependencyChecks later empties. The mutex guards the
 * apps, the hold switch and that list; the check result and log level are atomics and are used
 * without it.
 */
#include "platform/sdk/firebase/FirebaseApp.h"

#include <mutex>
#include <vector>

#include "platform/async/WorkerPool.h"
#include "platform/base/ResetRegistry.h"

namespace sdk::firebase {
namespace {

struct State {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<FirebaseApp>> apps;
    std::atomic<DependencyStatus> checkResult{DependencyStatus::Available};
    std::atomic<LogLevel> logLevel{LogLevel::Info};
    bool hold = false;
    // A copy of each pending check's source; setting the result on the copy completes the task the
    // caller already has.
    std::vector<async::SdkTaskCompletionSource<DependencyStatus>> held;
};

State& S() {
    static State state;
    return state;
}

}  // namespace

const char* ToString(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavilableMissing:
            return "UnavilableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired:
            return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "UnavailableOther";
}

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Verbose:
            return "Verbose";
        case LogLevel::Debug:
            return "Debug";
        case LogLevel::Info:
            return "Info";
        case LogLevel::Warning:
            return "Warning";
        case LogLevel::Error:
            return "Error";
        case LogLevel::Assert:
            return "Assert";
    }
    return "Info";
}

SdkCallLog& FirebaseApp::CallLog() {
    static SdkCallLog log("firebase");
    return log;
}

async::SdkTask<DependencyStatus> FirebaseApp::CheckAndFixDependenciesAsync() {
    CallLog().Record("CheckAndFixDependenciesAsync");
    State& s = S();
    {
        // The switch is tested and the source queued under one lock, so a release on another
        // thread cannot slip in between and miss this check.
        std::lock_guard lock(s.mutex);
        if (s.hold) {
            async::SdkTaskCompletionSource<DependencyStatus> pending;
            s.held.push_back(pending);
            return pending.Task();
        }
    }
    // An unheld check takes its answer now: a status set after this call does not alter it. A held
    // check gets the status in force when it is released.
    DependencyStatus result = s.checkResult.load();
    return async::SdkTask<DependencyStatus>::Run([result] { return result; });
}

FirebaseApp& FirebaseApp::DefaultInstance() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Indexing creates an empty slot for a new name, filled before the lock is released. The map
    // holds pointers, so the reference returned stays good while further apps are added.
    auto& app = s.apps[DEFAULT_APP_NAME];
    if (!app) app = std::make_unique<FirebaseApp>(DEFAULT_APP_NAME, AppOptions{});
    return *app;
}

FirebaseApp& FirebaseApp::Create(const AppOptions& options, const std::string& name) {
    CallLog().Record("Create", {{"name", name}, {"projectId", options.projectId}});
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto& app = s.apps[name];
    // For a name that exists, the options passed are ignored and the app keeps its first ones; the
    // call is logged either way.
    if (!app) app = std::make_unique<FirebaseApp>(name, options);
    return *app;
}

// Gives null for a name not made yet. This holds for the default app too, which exists only once
// DefaultInstance or Create has made it.
FirebaseApp* FirebaseApp::GetInstance(const std::string& name) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto found = s.apps.find(name);
    return found == s.apps.end() ? nullptr : found->second.get();
}

void FirebaseApp::SetLogLevel(LogLevel level) {
    CallLog().Record("SetLogLevel", {{"level", ToString(level)}});
    S().logLevel.store(level);
}

LogLevel FirebaseApp::GetLogLevel() { return S().logLevel.load(); }

void FirebaseApp::SetDependencyCheckResult(DependencyStatus status) { S().checkResult.store(status); }

// Turning the hold off affects new checks only; those already queued wait for
// ReleaseDependencyChecks. Releasing in turn leaves the switch as it is.
void FirebaseApp::HoldDependencyChecks(bool hold) {
    std::lock_guard lock(S().mutex);
    S().hold = hold;
}

void FirebaseApp::ReleaseDependencyChecks() {
    std::vector<async::SdkTaskCompletionSource<DependencyStatus>> held;
    {
        std::lock_guard lock(S().mutex);
        // Taking the whole list under the lock means each source is released once, and posting is
        // done without the mutex.
        held.swap(S().held);
    }
    DependencyStatus result = S().checkResult.load();
    for (auto& source : held) {
        async::WorkerPool::Shared().Post([source, result] { source.TrySetResult(result); });
    }
}

void FirebaseApp::ResetForTests() {
    State& s = S();
    {
        std::lock_guard lock(s.mutex);
        // Destroys the apps, so references and pointers obtained earlier must not be used after a
        // reset.
        s.apps.clear();
        s.hold = false;
        s.held.clear();
    }
    s.checkResult.store(DependencyStatus::Available);
    s.logLevel.store(LogLevel::Info);
    CallLog().Clear();
}

}  // namespace sdk::firebase

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FIREBASEAPP{"FirebaseApp", [] { sdk::firebase::FirebaseApp::ResetForTests(); }};
}  // namespace
