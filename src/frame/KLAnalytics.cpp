/*
 * Fans each analytics call out to the registered services, in the order they were added. The
 * public operations wrap their arguments in a lambda and hand it to Forward, which calls one
 * service after another and logs a failure instead of passing it to the caller.
 * GenerateUniqueString stands apart and uses none of the registered services.
 */
#include "frame/KLAnalytics.h"

#include <exception>
#include <random>

#include "frame/BuildConfig.h"
#include "frame/DateTime.h"
#include "frame/DebugCodeColor.h"
#include "frame/Extensions.h"
#include "frame/FormatArg.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Time.h"

namespace kl {

// The copied shared_ptrs also keep each service alive until the loop ends, even if one of them
// triggers ClearAnalyticsSystems. A service added during a call first takes part in the next one.
template <class Call>
void KLAnalytics::Forward(const char* operation, Call&& call) {
    // A copy: a service may change the list while it is called.
    std::vector<std::shared_ptr<IAnalyticsSystem>> systems = analyticsSystems;
    for (const auto& system : systems) {
        if (!system) continue;
        try {
            call(*system);
        } catch (const std::exception& e) {
            // Caught inside the loop so that the remaining services still get the call; operation
            // serves only to name it in the log.
            Extensions::LogError(this, "{0} failed in {1}: {2}", operation, Extensions::GetTypeName(*system), e.what());
        } catch (...) {
            Extensions::LogError(this, "{0} failed in {1}", operation, Extensions::GetTypeName(*system));
        }
    }
}

void KLAnalytics::AddAnalyticsSystem(std::shared_ptr<IAnalyticsSystem> system) {
    analyticsSystems.push_back(Extensions::ThrowIfNull(std::move(system), "system"));
}

void KLAnalytics::ClearAnalyticsSystems() { analyticsSystems.clear(); }

void KLAnalytics::SetScreen(const std::string& screenName) {
    Extensions::Log(this, "SetScreen :: " + screenName);
    Forward("SetScreen", [&](IAnalyticsSystem& s) { s.SetScreen(screenName); });
}

void KLAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    Forward("SetUserProperty", [&](IAnalyticsSystem& s) { s.SetUserProperty(name, value); });
}

void KLAnalytics::IncrementUserProperty(const std::string& name, int32_t increment) {
    Forward("IncrementUserProperty", [&](IAnalyticsSystem& s) { s.IncrementUserProperty(name, increment); });
}

void KLAnalytics::LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode, bool valid) {
    // Invalid purchases and those made in debug builds are dropped silently, before any service
    // sees them.
    if (!valid || BuildConfig::DebugBuild()) return;
    Forward("LogPurchase", [&](IAnalyticsSystem& s) { s.LogPurchase(purchaseId, amount, currencyCode); });
}

void KLAnalytics::SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) {
    // Logged before forwarding, so the event shows up even when no service is registered or one
    // fails.
    Extensions::LogColor(this, CreteEventLogString(eventName, parameters), DebugCodeColor::ANALYTICS);
    Forward("SendEvent", [&](IAnalyticsSystem& s) { s.SendEvent(eventName, parameters); });
}

void KLAnalytics::NotifyPause(bool paused) {
    Forward("NotifyPause", [&](IAnalyticsSystem& s) { s.NotifyPause(paused); });
}

// Puts each parameter on its own indented line with a comma after it, the last included; without
// parameters an event "start" reads "[start:]" after the leading line break.
std::string KLAnalytics::CreteEventLogString(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) {
    std::string out = "\n[" + eventName + ":";
    for (const AnalyticsParameter& p : parameters) {
        out += "\n    ";
        out += p.ToString();
        out += ',';
    }
    out += ']';
    return out;
}

}  // namespace kl

namespace kl {

// Joins the device identifier, the current time to the second and ten random characters; the
// random tail tells apart strings made within the same second. The date part brings slashes, a
// space and colons into the result.
std::string KLAnalytics::GenerateUniqueString() {
    static constexpr std::string_view ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out = engine::SystemInfo::deviceUniqueIdentifier();
    auto utc = engine::Time::UtcNow();
    auto offset = std::chrono::duration_cast<std::chrono::minutes>(engine::Time::LocalUtcOffset());
    out += invariant::FormatDate(DateTime::FromLocal(utc, offset), "MM/dd/yyyy HH:mm:ss");
    std::random_device source;
    // Both bounds are inclusive, hence size() - 1: the 62 characters have indices 0 to 61.
    std::uniform_int_distribution<size_t> pick(0, ALPHABET.size() - 1);
    for (int i = 0; i < 10; ++i) out += ALPHABET[pick(source)];
    return out;
}

}  // namespace kl
