#pragma once
// Stand-in of the local-notification plug-in, the Java class that the game reaches through the
// engine's Java bridge by static calls made by name with positional arguments. It keeps what is
// scheduled (in memory, as the phone's alarm service would), cancels by id, and answers the id
// of the notification whose tap opened the app (-1 when none). Like the bridge, it exists only
// on the Android platform kind; elsewhere every call fails as there is no Java VM.
//
//   LocalNotificationPlugin::CallStatic(LocalNotificationPlugin::CLASS_NAME, "CancelNotification", {std::int32_t{7}});
//
// Tests read what is scheduled and tap a notification (Click): the next launch reads its id.
// Thread-safe. Titles and messages are not written to the log.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/android/AndroidJava.h"

namespace sdk::localnotification {

using JavaArgument = std::variant<std::int32_t, std::int64_t, std::string, sdk::android::AndroidJavaObject>;

class LocalNotificationPlugin {
public:
    static constexpr const char* CLASS_NAME = "com.kelvo.localnotification.KLLocalNotificationPlugin";

    struct Scheduled {
        std::int32_t id = 0;
        std::int64_t delayMillis = 0;
        std::string title;
        std::string message;
        std::string bundleId;
    };

    // A static call on the plug-in class: "SetNotification", "CancelNotification",
    // "ClearGroupNotifications", "CreateDefaultChannel" or "GetNotificationClickedId" with the
    // argument kinds each takes. Another class throws ClassNotFoundException, another method or
    // other arguments NoSuchMethodError (sdk::android::AndroidJavaException). Answers the
    // integer that "GetNotificationClickedId" returns; nothing for the others.
    static std::optional<std::int32_t> CallStatic(const std::string& className, const std::string& method,
                                                  const std::vector<JavaArgument>& arguments);

    // What is scheduled, in scheduling order (a second SetNotification of an id replaces it).
    static std::vector<Scheduled> ScheduledNotifications();
    // True once "CreateDefaultChannel" was called with an application context.
    static bool HasDefaultChannel();
    // One record per call, with "id" and "delayMillis" where the call has them.
    static SdkCallLog& CallLog();

    // --- tests ---
    // The player taps the scheduled notification: it leaves the tray and the app is opened from
    // it (GetNotificationClickedId answers its id from then on). False when it is not scheduled.
    static bool Click(std::int32_t id);
    static void ResetForTests();
};

}  // namespace sdk::localnotification
