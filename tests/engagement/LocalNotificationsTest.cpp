// Local notifications: the on/off choice, scheduling through the plug-in, the saved list and the
// launch from a notification.

#include <gtest/gtest.h>

#include "EngagementTestSupport.h"
#include "engagement/KLNotificationSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/SceneManager.h"

namespace {

using engagement_test::MemoryObjectStore;
using engagement_test::RecordingAnalytics;
using kl::AnalyticsParameter;
using kl::KLLocalNotification;
using kl::KLNotificationSystem;
using sdk::localnotification::LocalNotificationPlugin;

// Runs the notification component in a headless engine and compares what the plug-in has
// scheduled, what the component lists as saved and what text lies in the store under this key.
// Launch() replays an app start by destroying the component and waking a new one over the same
// store and analytics, so the saved list passes from one launch to the next as stored text. The
// system pointer is null until Launch() has run; the last test uses the shared instance instead.
// Time is the engine's clock, moved by the tests, which makes exact fire dates possible.
constexpr const char* KEY = "_KLNotifications";
// Ticks in one second, each 100 ns long. A delay of 3600 s is thus 36,000,000,000 ticks.
constexpr std::int64_t TICKS = 10'000'000;

class Notifications : public ::testing::Test {
protected:
    // A launch of the app: the component wakes over the stored list.
    KLNotificationSystem* Launch() {
        // Destroyed at once, not at the end of the frame, so the old component is gone before the
        // new one wakes.
        if (system) engine::DestroyImmediate(system->gameObject());
        system = engine::GameObject::Create("Notifications")
                     ->AddComponent<KLNotificationSystem>(std::make_shared<kl::NotificationAnalytics>(analytics), store);
        return system;
    }

    std::int64_t NowTicks() { return kl::NativeTimeService::Instance()->UtcNow().WallTicks().count(); }

    // Declared before the engine, so it is constructed first and destroyed last and can also
    // capture what the engine logs on start and teardown.
    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    std::shared_ptr<MemoryObjectStore> store = std::make_shared<MemoryObjectStore>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    // Borrowed: the component belongs to its game object, and the pointer dangles once that object
    // is destroyed.
    KLNotificationSystem* system = nullptr;
};

TEST_F(Notifications, TheChoiceDefaultsToOnOnAndroidOnly) {
    Launch();
    EXPECT_TRUE(system->isNotificationAllowed());
    EXPECT_TRUE(LocalNotificationPlugin::HasDefaultChannel());
    // No choice has been stored, so the default is worked out at the time of the question;
    // changing the platform after the wake already changes the answer.
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(system->isNotificationAllowed());
    EXPECT_FALSE(system->Send(KLLocalNotification(1, "t", "m", 60, "x")));
    EXPECT_FALSE(log.HasErrors());
}

TEST_F(Notifications, ASendSchedulesSavesAndPausingWritesTheList) {
    Launch();
    // Time stands still between this reading and the Send, so the fire date can be compared for
    // equality.
    const std::int64_t now = NowTicks();
    ASSERT_TRUE(system->Send(KLLocalNotification(7, "Come back", "Your free pack is ready", 3600, "reminder")));
    auto call = LocalNotificationPlugin::CallLog().Last("CallStatic");
    EXPECT_EQ(call->Argument("id"), "7");
    // The plug-in takes milliseconds: 3600 s * 1000 = 3600000.
    EXPECT_EQ(call->Argument("delayMillis"), "3600000");
    auto scheduled = LocalNotificationPlugin::ScheduledNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].title, "Come back");
    EXPECT_EQ(scheduled[0].bundleId, engine::Application::identifier());
    ASSERT_EQ(system->SavedNotifications().size(), 1u);
    EXPECT_EQ(system->SavedNotifications()[0].fireDate, now + 3600 * TICKS);
    // The Send itself writes the list once; pausing below writes it again although nothing has
    // changed.
    EXPECT_EQ(store->saves, 1);
    EXPECT_NE(store->texts.at(KEY).find(R"("fireDate":)" + std::to_string(now + 3600 * TICKS)), std::string::npos);

    h.InjectPause(true);
    h.Step();
    EXPECT_EQ(store->saves, 2);
    // The notification's title must stay out of the log.
    EXPECT_FALSE(log.Contains("Come back"));
}

TEST_F(Notifications, TurningThemOffCancelsWhatIsScheduledAndStopsNewOnes) {
    Launch();
    system->Send(KLLocalNotification(1, "a", "b", 60, "x"));
    system->Send(KLLocalNotification(2, "a", "b", 60, "x"));
    system->DisableNotifications();
    EXPECT_TRUE(LocalNotificationPlugin::ScheduledNotifications().empty());
    EXPECT_TRUE(system->SavedNotifications().empty());
    EXPECT_FALSE(system->Send(KLLocalNotification(3, "a", "b", 60, "x")));
    EXPECT_EQ(LocalNotificationPlugin::CallLog().Count("CallStatic"), 8u);  // wake 3, two sends, two cancels, one clear
    system->EnableNotifications();
    // Only the two changes of the choice are reported, 0 for off and 1 for on. Sends, cancels and
    // the refused Send add no event.
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].name, "kl_change_local_notification");
    EXPECT_EQ(analytics->events[0].parameters, (std::vector<AnalyticsParameter>{AnalyticsParameter("klocal_notification", 0.0)}));
    EXPECT_EQ(analytics->events[1].parameters, (std::vector<AnalyticsParameter>{AnalyticsParameter("klocal_notification", 1.0)}));
}

TEST_F(Notifications, RecordsAreCancelledAndReplacedByIdAndBadOnesRefused) {
    Launch();
    KLLocalNotification first(4, "one", "m", 60, "x");
    system->Send(first);
    // The same id replaces the earlier record instead of adding a second one.
    system->Send(KLLocalNotification(4, "two", "m", 120, "x"));
    ASSERT_EQ(system->SavedNotifications().size(), 1u);
    EXPECT_EQ(system->GetNotification(4)->title, "two");
    // Title, message and delay differ from the saved record, which shows that cancelling matches
    // on the id alone.
    system->CancelNotification(KLLocalNotification(4, "a copy", "", 0, ""));
    EXPECT_FALSE(system->GetNotification(4));
    EXPECT_TRUE(LocalNotificationPlugin::ScheduledNotifications().empty());

    struct Case {
        KLLocalNotification notification;
        const char* logged;
    };
    // The largest delay is 9,223,372,036,854,775 s. In milliseconds that still fits in 64 bits,
    // but multiplied by 10,000,000 ticks it overflows, so the range check has to cover the fire
    // date too.
    const Case cases[] = {
        {KLLocalNotification(-3, "t", "m", 60, "x"), "Cant create a notification with a negative id!"},
        {KLLocalNotification(5, "t", "m", -1, "x"), "delay out of range"},
        {KLLocalNotification(6, "t", "m", std::numeric_limits<std::int64_t>::max() / 1000, "x"), "delay out of range"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(system->Send(c.notification)) << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
    // The negative id was replaced by 0 and the record marked invalid, so a refused notification
    // doesn't keep -3.
    EXPECT_EQ(cases[0].notification.id, 0);
    EXPECT_FALSE(cases[0].notification.IsValid());
    EXPECT_TRUE(system->SavedNotifications().empty());
    EXPECT_EQ(KLLocalNotification(9, "T", "M", 5, "kind").ToString(),
              "[KLLocalNotification: id=9, type=kind, title=T, message=M, secondsToTrigger=5, fireDate=0, soundName=]");
}

TEST_F(Notifications, AnOpeningFromANotificationIsReportedWithItsId) {
    Launch();
    system->Send(KLLocalNotification(7, "Come back", "Your pack", 3600, "reminder"));
    system->Send(KLLocalNotification(8, "Later", "Another", 7200, "reminder"));
    // 3700 s lies past the first delay of 3600 s and before the second of 7200 s: notification 7
    // is due, 8 is still waiting.
    h.clock().Advance(3700.0);
    ASSERT_TRUE(LocalNotificationPlugin::Click(7));
    Launch();
    EXPECT_TRUE(system->WasAppLaunchedByNotification());
    EXPECT_EQ(system->launchedNotificationId(), 7);
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "kl_notifications_clicked");
    // The type comes from the saved record, so the component must look up id 7 before it drops the
    // notifications already shown.
    EXPECT_EQ(analytics->events[0].parameters,
              (std::vector<AnalyticsParameter>{AnalyticsParameter("is_local", 1.0),
                                               AnalyticsParameter("notification_id", std::string("7")),
                                               AnalyticsParameter("notification_type", std::string("reminder"))}));
    // The shown one is gone from the list; the later one stays.
    ASSERT_EQ(system->SavedNotifications().size(), 1u);
    EXPECT_EQ(system->SavedNotifications()[0].id, 8);

    // The plug-in still names id 7 on this launch, but its record is gone. The miss is logged and
    // the click isn't reported a second time.
    Launch();
    EXPECT_TRUE(log.Contains("Could not find the saved notification with id 7"));
    EXPECT_EQ(analytics->events.size(), 1u);
}

TEST_F(Notifications, AnUnreadableStoredListStartsEmpty) {
    struct Case {
        const char* text;
        const char* logged;
    };
    // Three kinds of bad content: valid JSON without a list, text that is no JSON, and a list
    // whose id has the wrong type.
    for (const Case& c : {Case{"null", "No saved notification were found"}, Case{"garbage", "cannot be read"},
                          Case{R"([{"id":"seven"}])", "cannot be read"}}) {
        store->texts[KEY] = c.text;
        // Two cases expect the same message, so the line from the previous round has to be removed
        // first.
        log.Clear();
        ASSERT_NO_THROW(Launch()) << c.text;
        EXPECT_TRUE(system->SavedNotifications().empty()) << c.text;
        EXPECT_TRUE(log.Contains(c.logged)) << c.text;
    }
}

TEST_F(Notifications, APlugInThatRefusesSchedulesNothing) {
    Launch();
    // Set after the launch, so the wake runs with the default class and only the Send meets the
    // missing one.
    system->androidNotificationJavaClass = "com.example.Missing";
    EXPECT_FALSE(system->Send(KLLocalNotification(1, "t", "m", 60, "x")));
    EXPECT_TRUE(log.Contains("ClassNotFoundException"));
    EXPECT_TRUE(system->SavedNotifications().empty());
    // Saving follows a successful schedule; a refused one leaves the store untouched, and the
    // launch didn't write either.
    EXPECT_EQ(store->saves, 0);
}

TEST_F(Notifications, TheSharedInstanceIsKeptAcrossScenesAndMadeAgainAfterIt) {
    engine::SceneManager::AddToBuild("Assets/Scenes/A.moxel", [] {});
    engine::SceneManager::AddToBuild("Assets/Scenes/B.moxel", [] {});
    KLNotificationSystem* shared = KLNotificationSystem::instance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->gameObject()->name(), "KLNotificationSystem");
    engine::SceneManager::LoadScene("B");
    h.Step(2);
    EXPECT_EQ(KLNotificationSystem::instance(), shared);
    // After this the old pointer is dead. instance() has to notice that and build a new component,
    // which the Send below proves usable.
    engine::DestroyImmediate(shared->gameObject());
    KLNotificationSystem* again = KLNotificationSystem::instance();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Send(KLLocalNotification(2, "t", "m", 60, "x")));
}

}  // namespace
