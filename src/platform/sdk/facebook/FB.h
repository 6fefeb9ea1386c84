#pragma once
// Stand-in of the social network's SDK, as far as the framework uses it so far: initialisation
// (completing on the main thread at the end of the frame, never inside the call), app activation,
// app events and purchases. Later parts add login and the graph calls here.

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/sdk/SdkCallLog.h"

namespace sdk::facebook {

class FacebookException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using AppEventValue = std::variant<std::string, double>;
using AppEventParameters = std::map<std::string, AppEventValue>;

class FB {
public:
    static bool IsInitialized();
    // onInitComplete runs once the SDK is initialised (end of this frame).
    static void Init(std::function<void()> onInitComplete = nullptr);
    static void ActivateApp();
    // Throws FacebookException while a failure is injected.
    static void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum = std::nullopt,
                            const AppEventParameters& parameters = {});
    static void LogPurchase(float logPurchase, const std::string& currency, const AppEventParameters& parameters = {});

    struct LoggedEvent {
        std::string name;
        std::optional<float> valueToSum;
        AppEventParameters parameters;
    };
    static std::vector<LoggedEvent> AppEvents();
    static SdkCallLog& CallLog();

    // --- tests ---
    static void InjectFailure(std::optional<std::string> message);
    static void ResetForTests();
};

}  // namespace sdk::facebook
