#pragma once
// Builds "kl_install", "kl_session_start" and "kl_rating" and sends them through the hub.

#include <memory>
#include <string>

#include "engagement/IAppAnalytics.h"
#include "frame/IAnalytics.h"

namespace kl {

class AppAnalytics : public IAppAnalytics {
public:
    static constexpr const char* INSTALL = "kl_install";
    static constexpr const char* SESSION_START = "kl_session_start";
    static constexpr const char* RATING = "kl_rating";
    static constexpr const char* DEVICE_STATUS = "device_status";
    static constexpr const char* RESUMED_APP = "resumed_app";
    static constexpr const char* LOAD_DURATION_MILLISECONDS = "load_duration_mili";
    static constexpr const char* RATING_VALUE = "rating";

    // ArgumentNullException("analytics") without a hub.
    explicit AppAnalytics(std::shared_ptr<IAnalytics> analytics);

    void LogInstall(WebRequests::InternetStatus deviceStatus, bool resumedApp, TimeSpan loadingTime) override;
    void LogRating(RatingValue rating) override;
    void LogSessionStart(WebRequests::InternetStatus deviceStatus, bool resumedApp, TimeSpan loadingTime) override;

    // The loading time's milliseconds as a float, rounded to the nearest whole number (a half
    // goes to the even neighbour).
    static double LoadDurationMilliseconds(TimeSpan loadingTime);
    static std::string StatusName(WebRequests::InternetStatus status);
    static std::string RatingName(RatingValue rating);

private:
    void SendAppEvent(const char* name, WebRequests::InternetStatus deviceStatus, bool resumedApp, TimeSpan loadingTime);

    std::shared_ptr<IAnalytics> analytics;
};

}  // namespace kl
