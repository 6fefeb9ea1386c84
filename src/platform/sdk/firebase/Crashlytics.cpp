/*
 * Keeps reported errors in a process-wide list under one mutex and notes each call in a call log.
 * The stack text goes to the list only, and readers get a copy of it.
 */
#include "platform/sdk/firebase/Crashlytics.h"

#include <mutex>

#include "platform/base/ResetRegistry.h"

namespace sdk::firebase {
namespace {

std::mutex g_lock;
std::vector<Crashlytics::Report> g_reports;

}  // namespace

SdkCallLog& Crashlytics::CallLog() {
    static SdkCallLog log("crashlytics");
    return log;
}

void Crashlytics::RecordNonFatal(const std::string& message, const std::string& stackTrace) {
    CallLog().Record("RecordNonFatal", {{"message", message}});
    std::lock_guard lock(g_lock);
    g_reports.push_back(Report{message, stackTrace});
}

std::vector<Crashlytics::Report> Crashlytics::Reports() {
    std::lock_guard lock(g_lock);
    return g_reports;
}

namespace {

void ForgetCrashlytics() {
    {
        // The inner scope releases g_lock before the call log is cleared, so the two are not held
        // together.
        std::lock_guard lock(g_lock);
        g_reports.clear();
    }
    Crashlytics::CallLog().Clear();
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_CRASHLYTICS{"Crashlytics", ForgetCrashlytics};

}  // namespace

}  // namespace sdk::firebase
