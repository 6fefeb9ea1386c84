/*
 * Records analytics calls in process memory instead of measuring anything. Calls go to the call
 * log as text, while events are also kept with their typed parameters; collection switch, injected
 * failure and events share one mutex. Logging an event, setting a property and setting the screen
 * first pass through ThrowIfFailing, so a call that fails leaves no trace in either record.
 */
#include "platform/sdk/firebase/FirebaseAnalytics.h"

#include <atomic>
#include <mutex>

#include "platform/base/ResetRegistry.h"
#include "platform/sdk/firebase/FirebaseApp.h"

namespace sdk::firebase {
namespace {

struct State {
    std::mutex mutex;
    bool collection = false;
    std::optional<std::string> failure;
    std::vector<FirebaseAnalytics::LoggedEvent> events;
};

State& S() {
    static State state;
    return state;
}

// The message is copied under the lock and thrown after its release, so no handler runs with the
// mutex held.
void ThrowIfFailing() {
    std::optional<std::string> failure;
    {
        std::lock_guard lock(S().mutex);
        failure = S().failure;
    }
    if (failure) throw FirebaseException(1, *failure);
}

}  // namespace

// The prefix keeps types apart in the log: the text "3" gives "s:3" and the integer 3 gives "i:3".
// Doubles have six decimals, so 0.5 gives "d:0.500000".
std::string Parameter::ValueText() const {
    if (const auto* s = std::get_if<std::string>(&value)) return "s:" + *s;
    if (const auto* d = std::get_if<double>(&value)) return "d:" + std::to_string(*d);
    return "i:" + std::to_string(std::get<std::int64_t>(value));
}

SdkCallLog& FirebaseAnalytics::CallLog() {
    static SdkCallLog log("firebase-analytics");
    return log;
}

void FirebaseAnalytics::SetAnalyticsCollectionEnabled(bool enabled) {
    CallLog().Record("SetAnalyticsCollectionEnabled", {{"enabled", enabled ? "true" : "false"}});
    std::lock_guard lock(S().mutex);
    S().collection = enabled;
}

bool FirebaseAnalytics::AnalyticsCollectionEnabled() {
    std::lock_guard lock(S().mutex);
    return S().collection;
}

// An event "level_up" with the integer parameter level = 3 is recorded as name=level_up,
// level=i:3. The collection switch is not consulted: events are kept whether it is on or off.
void FirebaseAnalytics::LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    ThrowIfFailing();
    std::vector<SdkArgument> args{{"name", name}};
    for (const auto& p : parameters) args.push_back({p.name, p.ValueText()});
    CallLog().Record("LogEvent", std::move(args));
    std::lock_guard lock(S().mutex);
    S().events.push_back(LoggedEvent{name, parameters});
}

void FirebaseAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    ThrowIfFailing();
    CallLog().Record("SetUserProperty", {{"name", name}, {"value", value}});
}

void FirebaseAnalytics::SetCurrentScreen(const std::string& screenName, const std::string& screenClass) {
    ThrowIfFailing();
    CallLog().Record("SetCurrentScreen", {{"screenName", screenName}, {"screenClass", screenClass}});
}

// Returns a copy, which later events do not change.
std::vector<FirebaseAnalytics::LoggedEvent> FirebaseAnalytics::Events() {
    std::lock_guard lock(S().mutex);
    return S().events;
}

void FirebaseAnalytics::InjectFailure(std::optional<std::string> message) {
    std::lock_guard lock(S().mutex);
    S().failure = std::move(message);
}

namespace {

void ForgetFirebaseAnalytics() {
    {
        std::lock_guard lock(S().mutex);
        S().collection = false;
        S().failure.reset();
        S().events.clear();
    }
    FirebaseAnalytics::CallLog().Clear();
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FIREBASEANALYTICS{"FirebaseAnalytics", ForgetFirebaseAnalytics};

}  // namespace

}  // namespace sdk::firebase
