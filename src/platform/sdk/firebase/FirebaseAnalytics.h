#pragma once
// Stand-in of the cloud-services SDK's analytics: collection switch, events with typed
// parameters, user properties and the current screen. Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/sdk/SdkCallLog.h"

namespace sdk::firebase {

struct Parameter {
    std::string name;
    std::variant<std::string, double, std::int64_t> value;

    Parameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    Parameter(std::string n, double v) : name(std::move(n)), value(v) {}
    Parameter(std::string n, std::int64_t v) : name(std::move(n)), value(v) {}
    std::string ValueText() const;
};

class FirebaseAnalytics {
public:
    static void SetAnalyticsCollectionEnabled(bool enabled);
    static bool AnalyticsCollectionEnabled();
    // Throws FirebaseException while a failure is injected.
    static void LogEvent(const std::string& name, const std::vector<Parameter>& parameters);
    static void SetUserProperty(const std::string& name, const std::string& value);
    static void SetCurrentScreen(const std::string& screenName, const std::string& screenClass);

    // Records "LogEvent" with name= and one argument per parameter ("s:" text, "d:" double).
    static SdkCallLog& CallLog();
    // The events logged, with their parameters as sent.
    struct LoggedEvent {
        std::string name;
        std::vector<Parameter> parameters;
    };
    static std::vector<LoggedEvent> Events();

    // --- tests ---
    // Every call fails with this message until cleared with nullopt.
    static void InjectFailure(std::optional<std::string> message);
};

}  // namespace sdk::firebase
