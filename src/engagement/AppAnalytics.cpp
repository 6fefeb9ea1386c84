/*
 * Turns application events into named parameter lists and passes them to the analytics hub it
 * shares. Install and session start differ only in event name and go through SendAppEvent, which
 * adds device status, the resumed flag and the load duration; a rating is sent directly with a
 * single parameter.
 */
#include "engagement/AppAnalytics.h"

#include <cmath>
#include <vector>

#include "frame/Extensions.h"

namespace kl {

AppAnalytics::AppAnalytics(std::shared_ptr<IAnalytics> analytics)
    : analytics(Extensions::ThrowIfNull(std::move(analytics), "analytics")) {}

double AppAnalytics::LoadDurationMilliseconds(TimeSpan loadingTime) {
    // The count is in ticks of 100 nanoseconds, 10,000 to the millisecond. Under the default
    // rounding mode 15,000 ticks (1.5 ms) and 25,000 ticks (2.5 ms) both give 2.
    const double ms = static_cast<double>(loadingTime.count()) / 10'000.0;
    return static_cast<double>(std::nearbyint(static_cast<float>(ms)));
}

std::string AppAnalytics::StatusName(WebRequests::InternetStatus status) {
    // Every status other than Online is reported as "offline".
    return status == WebRequests::InternetStatus::Online ? "online" : "offline";
}

std::string AppAnalytics::RatingName(RatingValue rating) {
    switch (rating) {
        case RatingValue::Rate:
            return "rate";
        case RatingValue::Later:
            return "later";
        case RatingValue::Never:
            return "never";
    }
    // Reached only by a number cast to RatingValue that matches no enumerator; it is reported as
    // "rate".
    return "rate";
}

void AppAnalytics::SendAppEvent(const char* name, WebRequests::InternetStatus deviceStatus, bool resumedApp,
                                TimeSpan loadingTime) {
    std::vector<AnalyticsParameter> parameters;
    parameters.emplace_back(DEVICE_STATUS, StatusName(deviceStatus));
    parameters.emplace_back(RESUMED_APP, resumedApp);
    parameters.emplace_back(LOAD_DURATION_MILLISECONDS, LoadDurationMilliseconds(loadingTime));
    analytics->SendEvent(name, parameters);
}

void AppAnalytics::LogInstall(WebRequests::InternetStatus deviceStatus, bool resumedApp, TimeSpan loadingTime) {
    SendAppEvent(INSTALL, deviceStatus, resumedApp, loadingTime);
}

void AppAnalytics::LogSessionStart(WebRequests::InternetStatus deviceStatus, bool resumedApp, TimeSpan loadingTime) {
    SendAppEvent(SESSION_START, deviceStatus, resumedApp, loadingTime);
}

void AppAnalytics::LogRating(RatingValue rating) {
    analytics->SendEvent(RATING, {AnalyticsParameter(RATING_VALUE, RatingName(rating))});
}

}  // namespace kl
