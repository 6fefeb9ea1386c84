/*
 * Schedules local notifications through the Android plug-in and keeps a saved list of those still
 * pending, which lets a later run recognise the one that was tapped. Awake restores the list,
 * reports a tap and drops outdated records; Send, CancelNotification and CleanNotifications then
 * change the plug-in and the list together and save. Plug-in calls go through CallPlugin, which
 * turns failures into a false result. The player's permission is a separate preference, which Send
 * checks before anything else.
 */
#include "engagement/KLNotificationSystem.h"

#include <algorithm>
#include <limits>

#include "data/KLObjectSerializer.h"
#include "frame/Extensions.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/KLInstanceManager.h"
#include "hub/KLApp.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/android/AndroidJava.h"

namespace kl {
namespace {

using sdk::localnotification::JavaArgument;
using sdk::localnotification::LocalNotificationPlugin;

constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

// Holds the registered component; Awake fills it and OnDestroy empties it. A function-local static
// is built at first use, whatever the order in which source files are initialised.
engine::Ref<KLNotificationSystem>& Instance() {
    static engine::Ref<KLNotificationSystem> instance;
    return instance;
}

// The application context of the player's current activity.
sdk::android::AndroidJavaObject ApplicationContext() {
    sdk::android::AndroidJavaClass player(sdk::android::AndroidJavaClass::PLAYER_CLASS);
    return player.GetStaticObject("currentActivity").CallObject("getApplicationContext");
}

}  // namespace

KLNotificationSystem* KLNotificationSystem::instance() {
    engine::Ref<KLNotificationSystem>& current = Instance();
    if (current) return current.get();
    engine::GameObject* go = engine::GameObject::Create(OBJECT_NAME);
    KLApp::InstanceManager().KeepAcrossScenes(go);
    // Awake has to run inside AddComponent, since it is what fills the reference that is returned
    // below.
    go->AddComponent<KLNotificationSystem>(std::make_shared<NotificationAnalytics>(KLAnalyticsHub::Analytics()));
    return current.get();
}

KLNotificationSystem::KLNotificationSystem(std::shared_ptr<INotificationAnalytics> analytics,
                                           std::shared_ptr<IKLObjectSerializer> store, std::shared_ptr<ITimeService> time)
    : notificationAnalytics(Extensions::ThrowIfNull(std::move(analytics), "analytics")),
      store_(std::move(store)),
      time_(std::move(time)) {
    // The serializer is a shared instance that this object does not own, hence the deleter that
    // does nothing.
    if (!store_) store_ = std::shared_ptr<IKLObjectSerializer>(&KLObjectSerializer::Instance(), [](IKLObjectSerializer*) {});
    if (!time_) time_ = NativeTimeService::Instance();
}

// Gives true only when the call went through; otherwise answer is left untouched. Off Android it
// is false with nothing logged, so Send schedules and records nothing there.
bool KLNotificationSystem::CallPlugin(const char* method, const std::vector<JavaArgument>& arguments,
                                      std::optional<std::int32_t>* answer) {
    // The plug-in lives behind the Java bridge: elsewhere there is nothing to call.
    if (engine::Application::platform() != engine::RuntimePlatform::Android) return false;
    try {
        auto result = LocalNotificationPlugin::CallStatic(androidNotificationJavaClass, method, arguments);
        if (answer) *answer = result;
        return true;
    } catch (...) {
        Extensions::LogError(*this, std::string(method) + " failed: " + engine::ExceptionText(std::current_exception()));
        return false;
    }
}

void KLNotificationSystem::Awake() {
    Instance() = engine::Ref<KLNotificationSystem>(this);
    if (auto text = store_->LoadText(SAVED_NOTIFICATIONS_KEY); text && *text == "null") {
        Extensions::LogError(*this, "No saved notification were found");
    }
    // An unreadable list is logged by the store and read as empty.
    std::vector<KLLocalNotification> loaded =
        store_->LoadAndDeserialize<std::vector<KLLocalNotification>>(SAVED_NOTIFICATIONS_KEY);

    if (engine::Application::platform() == engine::RuntimePlatform::Android) {
        try {
            // ApplicationContext is evaluated before CallPlugin is entered, outside its try block,
            // so it needs this one.
            CallPlugin("CreateDefaultChannel", {ApplicationContext()});
        } catch (...) {
            Extensions::LogError(*this, "No application context: " + engine::ExceptionText(std::current_exception()));
        }
    }
    CallPlugin("ClearGroupNotifications", {});
    std::optional<std::int32_t> clicked;
    if (CallPlugin("GetNotificationClickedId", {}, &clicked) && clicked) _launchedNotificationId = *clicked;
    if (_launchedNotificationId >= 0) {
        // The search uses the list before pruning, because a tapped notification has normally
        // passed its fire time and would already be gone.
        auto found = std::find_if(loaded.begin(), loaded.end(),
                                  [&](const KLLocalNotification& n) { return n.id == _launchedNotificationId; });
        if (found != loaded.end()) {
            notificationAnalytics->LogNotificationClicked(true, std::to_string(found->id), found->type);
        } else {
            Extensions::Log(
                *this, Extensions::FormatInvariant("Could not find the saved notification with id {0}", _launchedNotificationId));
        }
    }

    // Notifications already shown are no longer scheduled.
    const std::int64_t now = time_->UtcNow().WallTicks().count();
    const std::size_t before = loaded.size();
    std::erase_if(loaded, [&](const KLLocalNotification& n) { return !n.IsValid() || n.fireDate <= now; });
    savedNotifications = std::move(loaded);
    if (savedNotifications.size() != before) Save();
}

void KLNotificationSystem::OnDestroy() {
    // If a newer component has registered meanwhile, its entry must stay.
    if (Instance().get() == this) Instance() = engine::Ref<KLNotificationSystem>();
}

bool KLNotificationSystem::isNotificationAllowed() const {
    // Without a stored choice notifications are on for Android and off elsewhere; a stored text
    // other than "true" counts as off.
    const char* fallback = engine::Application::platform() == engine::RuntimePlatform::Android ? "true" : "false";
    return engine::PlayerPrefs::GetString(NOTIFICATION_ALLOWED_PREFS_KEY, fallback) == "true";
}

void KLNotificationSystem::EnableNotifications() {
    engine::PlayerPrefs::SetString(NOTIFICATION_ALLOWED_PREFS_KEY, "true");
    notificationAnalytics->LogChangeLocalNotification(isNotificationAllowed());
}

void KLNotificationSystem::DisableNotifications() {
    engine::PlayerPrefs::SetString(NOTIFICATION_ALLOWED_PREFS_KEY, "false");
    // The player's "off" holds for what was already scheduled too.
    CleanNotifications();
    notificationAnalytics->LogChangeLocalNotification(isNotificationAllowed());
}

bool KLNotificationSystem::Send(KLLocalNotification notification) {
    if (!isNotificationAllowed()) return false;
    if (!notification.IsValid()) {
        Extensions::LogError(*this, "A notification with a negative id is never scheduled.");
        return false;
    }
    const std::int64_t now = time_->UtcNow().WallTicks().count();
    // The largest delay whose fire time still fits in 64 bits: if now were 0 it would be
    // 922337203685 seconds. Checking against it first keeps both multiplications below from
    // overflowing.
    const std::int64_t latest = (std::numeric_limits<std::int64_t>::max() - now) / TICKS_PER_SECOND;
    if (notification.secondsToTrigger < 0 || notification.secondsToTrigger > latest) {
        Extensions::LogError(*this, "Notification {0} has a delay out of range: {1} s.", notification.id,
                             notification.secondsToTrigger);
        return false;
    }
    // A delay of 60 seconds adds 600000000 ticks here, while the plug-in gets 60000, the delay in
    // thousandths of a second.
    notification.fireDate = now + notification.secondsToTrigger * TICKS_PER_SECOND;
    const std::vector<JavaArgument> arguments{notification.id,      notification.secondsToTrigger * 1000,
                                              notification.title,   notification.message,
                                              notification.message, std::int32_t{1},
                                              std::int32_t{1},      std::int32_t{1},
                                              std::string(),        std::string(NOTIFICATION_ICON),
                                              std::int32_t{0},      engine::Application::identifier()};
    // Returning here leaves the list and the store as they were when the call fails.
    if (!CallPlugin("SetNotification", arguments)) return false;
    // An id has one record at most, so sending it again replaces the older one.
    std::erase_if(savedNotifications, [&](const KLLocalNotification& n) { return n.id == notification.id; });
    savedNotifications.push_back(std::move(notification));
    Save();
    return true;
}

// The record goes even if the plug-in call fails, and an unknown id leaves the list unchanged.
void KLNotificationSystem::CancelNotification(const KLLocalNotification& notification) {
    CallPlugin("CancelNotification", {notification.id});
    std::erase_if(savedNotifications, [&](const KLLocalNotification& n) { return n.id == notification.id; });
    Save();
}

void KLNotificationSystem::CleanNotifications() {
    // Cancelling needs the ids, so the list is emptied only after this loop.
    for (const auto& notification : savedNotifications) CallPlugin("CancelNotification", {notification.id});
    CallPlugin("ClearGroupNotifications", {});
    savedNotifications.clear();
    Save();
}

// Gives a copy, so later changes to the list do not reach the caller. A record whose time has
// passed can still be found until the next Awake prunes it.
std::optional<KLLocalNotification> KLNotificationSystem::GetNotification(std::int32_t id) const {
    auto found = std::find_if(savedNotifications.begin(), savedNotifications.end(),
                              [&](const KLLocalNotification& n) { return n.id == id; });
    if (found == savedNotifications.end()) return std::nullopt;
    return *found;
}

void KLNotificationSystem::Save() { store_->SerializeAndSave(SAVED_NOTIFICATIONS_KEY, savedNotifications); }

// A paused application may be ended by the system without a quit call, so the list is saved on the
// way out.
void KLNotificationSystem::OnApplicationPause(bool paused) {
    if (paused) Save();
}

void KLNotificationSystem::OnApplicationFocus(bool focused) {
    if (!focused) Save();
}

// Makes no CancelNotification call, so the saved records still stand for the next run's Awake.
void KLNotificationSystem::OnApplicationQuit() {
    CallPlugin("ClearGroupNotifications", {});
    Save();
}

}  // namespace kl
