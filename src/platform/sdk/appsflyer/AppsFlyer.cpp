/*
 * Records attribution calls in a log and keeps a started flag; no call here produces an answer or
 * an event of its own. init raises the flag, and the reset hook lowers it and empties the log.
 */
#include "platform/sdk/appsflyer/AppsFlyer.h"

#include <atomic>

#include "platform/base/ResetRegistry.h"

namespace sdk::appsflyer {
namespace {

// Atomic, so the flag itself can be read while another thread calls init.
std::atomic<bool> g_started{false};

}  // namespace

SdkCallLog& AppsFlyer::CallLog() {
    static SdkCallLog log("appsflyer");
    return log;
}

void AppsFlyer::setIsDebug(bool isDebug) { CallLog().Record("setIsDebug", {{"isDebug", isDebug ? "true" : "false"}}); }

void AppsFlyer::setAppsFlyerKey(const std::string& key) { CallLog().Record("setAppsFlyerKey", {{"key", key, true}}); }

void AppsFlyer::setAppID(const std::string& appId) { CallLog().Record("setAppID", {{"appId", appId}}); }

// This alone raises the started flag; setting the key or the app id does not.
void AppsFlyer::init(const std::string& key) {
    CallLog().Record("init", {{"key", key, true}});
    g_started.store(true);
}

// The object name is just recorded, so no conversion answer follows from this call.
void AppsFlyer::loadConversionData(const std::string& callbackObjectName) {
    CallLog().Record("loadConversionData", {{"callbackObject", callbackObjectName}});
}

void AppsFlyer::setGCMProjectNumber(const std::string& number) { CallLog().Record("setGCMProjectNumber", {{"number", number}}); }

void AppsFlyer::trackRichEvent(const std::string& eventName,
                               const std::vector<std::pair<std::string, std::string>>& eventValues) {
    // The event name comes first, then the values in order with duplicates kept: "purchase" with
    // price 2 is logged as name=purchase, price=2.
    std::vector<SdkArgument> args{{"name", eventName}};
    for (const auto& [key, value] : eventValues) args.push_back({key, value});
    CallLog().Record("trackRichEvent", std::move(args));
}

bool AppsFlyer::IsStarted() { return g_started.load(); }

namespace {

void ForgetAppsFlyer() {
    g_started.store(false);
    AppsFlyer::CallLog().Clear();
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_APPSFLYER{"AppsFlyer", ForgetAppsFlyer};

}  // namespace

}  // namespace sdk::appsflyer
