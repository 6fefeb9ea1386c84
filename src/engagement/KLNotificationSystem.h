#pragma once
// Local notifications on Android through the local-notification plug-in (reached by name through
// the Java bridge): schedules, cancels and remembers them, keeps the player's on/off choice, and
// reports when the app was opened from one of its notifications.
//
// An engine component on its own object, "KLNotificationSystem", made by the first use of
// instance() and kept across scene loads through the instance manager, so a reset of the frame
// destroys it and the next use makes it again. The list of scheduled notifications is saved
// ("_KLNotifications") on every change and when the app pauses, loses focus or quits; records whose
// fire time has passed are dropped when it is loaded. Turning notifications off cancels the
// scheduled ones. Plug-in failures are logged and change nothing; off Android there is no plug-in
// and nothing is scheduled. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/IKLObjectSerializer.h"
#include "engagement/KLLocalNotification.h"
#include "engagement/NotificationAnalytics.h"
#include "frame/NativeTimeService.h"
#include "platform/engine/Component.h"
#include "platform/sdk/localnotification/LocalNotificationPlugin.h"

namespace kl {

class KLNotificationSystem : public engine::Behaviour {
public:
    static constexpr const char* OBJECT_NAME = "KLNotificationSystem";
    static constexpr const char* NOTIFICATION_ALLOWED_PREFS_KEY = "_KL_isNotificationAllowed";
    static constexpr const char* SAVED_NOTIFICATIONS_KEY = "_KLNotifications";
    static constexpr const char* NOTIFICATION_ICON = "notification_icon";

    // The one component; made on first use (over the analytics hub, the framework's object store
    // and the platform clock). Main thread.
    static KLNotificationSystem* instance();

    // Null collaborators: the analytics hub, KLObjectSerializer::Instance, NativeTimeService.
    KLNotificationSystem(std::shared_ptr<INotificationAnalytics> analytics, std::shared_ptr<IKLObjectSerializer> store = nullptr,
                         std::shared_ptr<ITimeService> time = nullptr);

    // The stored choice; without one, on on Android and off elsewhere.
    bool isNotificationAllowed() const;
    void EnableNotifications();
    // Also cancels what is scheduled.
    void DisableNotifications();
    int launchedNotificationId() const { return _launchedNotificationId; }
    bool WasAppLaunchedByNotification() const { return _launchedNotificationId >= 0; }
    // Nothing to ask on Android.
    void RequestNotificationPermission() {}

    // Schedules and saves it; false (logged) when notifications are off, the record is not valid,
    // its delay is negative or too far, or the plug-in refused. A saved record of the same id is
    // replaced, as the plug-in replaces it.
    bool Send(KLLocalNotification notification);
    // Cancels the saved records of the notification's id.
    void CancelNotification(const KLLocalNotification& notification);
    void CleanNotifications();
    std::optional<KLLocalNotification> GetNotification(std::int32_t id) const;
    const std::vector<KLLocalNotification>& SavedNotifications() const { return savedNotifications; }

    // The plug-in's Java class (a setting).
    std::string androidNotificationJavaClass = sdk::localnotification::LocalNotificationPlugin::CLASS_NAME;

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;

private:
    // False when the plug-in call failed (logged).
    bool CallPlugin(const char* method, const std::vector<sdk::localnotification::JavaArgument>& arguments,
                    std::optional<std::int32_t>* answer = nullptr);
    void Save();

    std::shared_ptr<INotificationAnalytics> notificationAnalytics;
    std::shared_ptr<IKLObjectSerializer> store_;
    std::shared_ptr<ITimeService> time_;
    std::vector<KLLocalNotification> savedNotifications;
    int _launchedNotificationId = -1;
};

}  // namespace kl
