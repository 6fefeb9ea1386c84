/*
 * Reports notification settings and clicks through an interface, so calling code need not know
 * event names or the analytics back-end. The implementation holds a shared analytics object and no
 * other state, so its two calls can come in either order.
 */
#pragma once
// "kl_change_local_notification" with "klocal_notification" (1 on, 0 off), and
// "kl_notifications_clicked" with "is_local", "notification_id" and "notification_type" (a
// missing text is sent as "null").

#include <memory>
#include <optional>
#include <string>

#include "frame/IAnalytics.h"

namespace kl {

class INotificationAnalytics {
public:
    // Virtual, so an implementation deleted through the interface still releases what it holds.
    virtual ~INotificationAnalytics() = default;
    virtual void LogChangeLocalNotification(bool enabled) = 0;
    // Id and type are optional because a notification may carry neither; pass nullopt then rather
    // than an invented text.
    virtual void LogNotificationClicked(bool isLocal, const std::optional<std::string>& notificationId,
                                        const std::optional<std::string>& notificationType) = 0;
};

class NotificationAnalytics : public INotificationAnalytics {
public:
    static constexpr const char* CHANGE_LOCAL_NOTIFICATION = "kl_change_local_notification";
    static constexpr const char* LOCAL_NOTIFICATION_STATUS = "klocal_notification";
    static constexpr const char* NOTIFICATIONS_CLICKED = "kl_notifications_clicked";
    static constexpr const char* IS_LOCAL = "is_local";
    static constexpr const char* NOTIFICATION_ID = "notification_id";
    static constexpr const char* NOTIFICATION_TYPE = "notification_type";

    // ArgumentNullException "analytics".
    explicit NotificationAnalytics(std::shared_ptr<IAnalytics> analytics);

    void LogChangeLocalNotification(bool enabled) override;
    void LogNotificationClicked(bool isLocal, const std::optional<std::string>& notificationId,
                                const std::optional<std::string>& notificationType) override;

private:
    // Checked for null in the constructor, so the methods use it without a test.
    std::shared_ptr<IAnalytics> analytics;
};

}  // namespace kl
