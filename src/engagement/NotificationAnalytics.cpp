/*
 * Turns two notification events into analytics events, each with a fixed set of parameters, and
 * hands them to the analytics object given at construction.
 */
#include "engagement/NotificationAnalytics.h"

#include "frame/Extensions.h"

namespace kl {

NotificationAnalytics::NotificationAnalytics(std::shared_ptr<IAnalytics> analytics)
    : analytics(Extensions::ThrowIfNull(std::move(analytics), "analytics")) {}

void NotificationAnalytics::LogChangeLocalNotification(bool enabled) {
    analytics->SendEvent(CHANGE_LOCAL_NOTIFICATION, {AnalyticsParameter(LOCAL_NOTIFICATION_STATUS, enabled)});
}

// The id and type parameters are added even when the optionals are empty, so the event has the
// same three keys for a click without them.
void NotificationAnalytics::LogNotificationClicked(bool isLocal, const std::optional<std::string>& notificationId,
                                                   const std::optional<std::string>& notificationType) {
    analytics->SendEvent(NOTIFICATIONS_CLICKED,
                         {AnalyticsParameter(IS_LOCAL, isLocal), AnalyticsParameter(NOTIFICATION_ID, notificationId),
                          AnalyticsParameter(NOTIFICATION_TYPE, notificationType)});
}

}  // namespace kl
