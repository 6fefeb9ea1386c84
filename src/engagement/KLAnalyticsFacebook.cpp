/*
 * Forwards the hub's events and purchases to the Facebook SDK, each call wrapped in one helper
 * that turns an exception into a logged warning. Both SendEvent overloads end in the same
 * LogAppEvent call and differ only in how they fill the parameter map. No state is kept between
 * calls.
 */
#include "engagement/KLAnalyticsFacebook.h"

#include <exception>

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/facebook/FB.h"

namespace kl {
namespace {

using sdk::facebook::FB;

template <class F>
void Guarded(F&& call) {
    try {
        call();
    } catch (...) {
        KLDebug::LogWarning(Extensions::GetFormattedMessage(
            "KLAnalyticsFacebook: There was an issue with FB.LogAppEvent(). {0} Exception caught.",
            std::vector<FormatArg>{FormatArg(engine::ExceptionText(std::current_exception()))}));
    }
}

}  // namespace

void KLAnalyticsFacebook::Initialize() {
    Guarded([] {
        // ActivateApp needs a started SDK, so it runs at once if the SDK is already initialised
        // and otherwise waits for Init's callback.
        if (FB::IsInitialized()) {
            FB::ActivateApp();
        } else {
            FB::Init([] { FB::ActivateApp(); });
        }
    });
}

void KLAnalyticsFacebook::SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) {
    Guarded([&] {
        sdk::facebook::AppEventParameters map;
        for (const AnalyticsParameter& p : parameters) {
            // A parameter of any other type is left out, and the last of two with the same key
            // wins.
            if (p.Type() == ParameterType::STRING) {
                map[p.Key()] = p.StringValue();
            } else if (p.Type() == ParameterType::DOUBLE) {
                map[p.Key()] = p.DoubleValue();
            }
        }
        FB::LogAppEvent(eventName, std::nullopt, map);
    });
}

void KLAnalyticsFacebook::SendEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) {
    Guarded([&] {
        sdk::facebook::AppEventParameters map;
        for (const auto& [key, value] : parameters) map[key] = value;
        FB::LogAppEvent(eventName, std::nullopt, map);
    });
}

void KLAnalyticsFacebook::LogPurchase(const std::string& purchaseId, float amount, const std::string& currencyCode) {
    (void)purchaseId;
    Guarded([&] { FB::LogPurchase(amount, currencyCode); });
}

}  // namespace kl
