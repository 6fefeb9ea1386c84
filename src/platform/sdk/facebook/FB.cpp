/*
 * Records SDK calls in a call log and keeps the state behind them, an initialised flag, an
 * injected failure and the logged app events, in one mutex-guarded object. Init only posts its
 * completion, so IsInitialized turns true when that posted callback runs. Both logging calls check
 * the injected failure before they record anything. Purchases reach the call log only, not the
 * list that AppEvents returns.
 */
#include "platform/sdk/facebook/FB.h"

#include <mutex>

#include "platform/base/ResetRegistry.h"
#include "platform/sdk/SdkCallbacks.h"

namespace sdk::facebook {
namespace {

struct State {
    std::mutex mutex;
    bool initialized = false;
    std::optional<std::string> failure;
    std::vector<FB::LoggedEvent> events;
};

State& S() {
    static State state;
    return state;
}

// The prefix keeps the two kinds apart in the log: the string 1 gives s:1, the double 1 gives
// d:1.000000.
std::string Text(const AppEventValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return "s:" + *s;
    return "d:" + std::to_string(std::get<double>(v));
}

}  // namespace

SdkCallLog& FB::CallLog() {
    static SdkCallLog log("facebook");
    return log;
}

bool FB::IsInitialized() {
    std::lock_guard lock(S().mutex);
    return S().initialized;
}

void FB::Init(std::function<void()> onInitComplete) {
    CallLog().Record("Init");
    SdkCallbacks::Post([onInitComplete = std::move(onInitComplete)] {
        {
            // The lock ends before the callback runs, because the callback may call IsInitialized
            // or log an event, and both take this non-recursive mutex.
            std::lock_guard lock(S().mutex);
            S().initialized = true;
        }
        if (onInitComplete) onInitComplete();
    });
}

void FB::ActivateApp() { CallLog().Record("ActivateApp"); }

void FB::LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum, const AppEventParameters& parameters) {
    {
        std::lock_guard lock(S().mutex);
        if (S().failure) throw FacebookException(*S().failure);
    }
    std::vector<SdkArgument> args{{"name", logEvent}};
    if (valueToSum) args.push_back({"valueToSum", std::to_string(*valueToSum)});
    for (const auto& [key, value] : parameters) args.push_back({key, Text(value)});
    CallLog().Record("LogAppEvent", std::move(args));
    std::lock_guard lock(S().mutex);
    S().events.push_back(LoggedEvent{logEvent, valueToSum, parameters});
}

void FB::LogPurchase(float logPurchase, const std::string& currency, const AppEventParameters& parameters) {
    {
        std::lock_guard lock(S().mutex);
        if (S().failure) throw FacebookException(*S().failure);
    }
    std::vector<SdkArgument> args{{"amount", std::to_string(logPurchase)}, {"currency", currency}};
    for (const auto& [key, value] : parameters) args.push_back({key, Text(value)});
    CallLog().Record("LogPurchase", std::move(args));
}

std::vector<FB::LoggedEvent> FB::AppEvents() {
    std::lock_guard lock(S().mutex);
    return S().events;
}

void FB::InjectFailure(std::optional<std::string> message) {
    std::lock_guard lock(S().mutex);
    // Presence is what counts: nullopt ends the failure, while an empty message still makes the
    // logging calls throw.
    S().failure = std::move(message);
}

void FB::ResetForTests() {
    {
        std::lock_guard lock(S().mutex);
        S().initialized = false;
        S().failure.reset();
        S().events.clear();
    }
    CallLog().Clear();
}

}  // namespace sdk::facebook

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FB{"FB", [] { sdk::facebook::FB::ResetForTests(); }};
}  // namespace
