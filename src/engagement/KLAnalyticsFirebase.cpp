/*
 * Passes analytics calls to the Firebase SDK through a helper that logs an exception as an error
 * instead of letting it reach the caller. IncrementUserProperty keeps its own running total, since
 * the SDK is given only finished values, and then sends it through SetUserProperty. That total
 * lives in the preference store, so it carries on from one run to the next.
 */
#include "engagement/KLAnalyticsFirebase.h"

#include <exception>

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/SceneManager.h"
#include "platform/sdk/firebase/FirebaseAnalytics.h"

namespace kl {
namespace {

using sdk::firebase::FirebaseAnalytics;

template <class F>
void Guarded(F&& call) {
    try {
        call();
    } catch (...) {
        KLDebug::LogError(engine::ExceptionText(std::current_exception()));
    }
}

}  // namespace

void KLAnalyticsFirebase::Initialize() {
    Guarded([] { FirebaseAnalytics::SetAnalyticsCollectionEnabled(true); });
}

void KLAnalyticsFirebase::SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) {
    Guarded([&] {
        // The list keeps the order and repeats of the input; a parameter that is neither a string
        // nor a double is left out.
        std::vector<sdk::firebase::Parameter> converted;
        converted.reserve(parameters.size());
        for (const AnalyticsParameter& p : parameters) {
            if (p.Type() == ParameterType::STRING) {
                converted.emplace_back(p.Key(), p.StringValue());
            } else if (p.Type() == ParameterType::DOUBLE) {
                converted.emplace_back(p.Key(), p.DoubleValue());
            }
        }
        FirebaseAnalytics::LogEvent(eventName, converted);
    });
}

void KLAnalyticsFirebase::SendEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) {
    Guarded([&] {
        std::vector<sdk::firebase::Parameter> converted;
        for (const auto& [key, value] : parameters) converted.emplace_back(key, value);
        FirebaseAnalytics::LogEvent(eventName, converted);
    });
}

void KLAnalyticsFirebase::SetUserProperty(const std::string& name, const std::string& value) {
    Extensions::Log(this, "Setting user property {0} to {1}", name, value);
    Guarded([&] { FirebaseAnalytics::SetUserProperty(name, value); });
}

void KLAnalyticsFirebase::SetScreen(const std::string& screenName) {
    Guarded([&] { FirebaseAnalytics::SetCurrentScreen(engine::SceneManager::GetActiveScene().name(), screenName); });
}

void KLAnalyticsFirebase::IncrementUserProperty(const std::string& name, int32_t increment) {
    int total = 0;
    {
        // Without the lock two threads could both read 4 and store 5, losing one step. It is
        // released before the SDK is called, so a slow call there holds up no other counter.
        std::lock_guard lock(counterLock_);
        const std::string key = std::string(PROPERTY_PREFIX) + name;
        total = engine::PlayerPrefs::GetInt(key, 0) + increment;
        engine::PlayerPrefs::SetInt(key, total);
    }
    SetUserProperty(name, std::to_string(total));
}

}  // namespace kl
