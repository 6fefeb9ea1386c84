#pragma once
// The framework's application events: install, session start and rating.

#include "frame/DateTime.h"
#include "frame/WebRequests.h"

namespace kl {

enum class RatingValue { Rate = 0, Later = 1, Never = 2 };

class IAppAnalytics {
public:
    virtual ~IAppAnalytics() = default;
    virtual void LogInstall(WebRequests::InternetStatus deviceStatus, bool resumedApp, TimeSpan loadingTime) = 0;
    virtual void LogRating(RatingValue rating) = 0;
    virtual void LogSessionStart(WebRequests::InternetStatus deviceStatus, bool resumedApp, TimeSpan loadingTime) = 0;
};

}  // namespace kl
