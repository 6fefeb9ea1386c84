// The stand-ins behind remote configuration, push messaging and local notifications: how they
// read values, where they answer, what they keep and what they refuse.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "platform/async/WorkerPool.h"
#include "platform/engine/Application.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/sdk/android/AndroidJava.h"
#include "platform/sdk/firebase/FirebaseMessaging.h"
#include "platform/sdk/firebase/FirebaseRemoteConfig.h"
#include "platform/sdk/localnotification/LocalNotificationPlugin.h"

namespace {

using firebase::remote_config::ConfigValue;
using firebase::remote_config::FirebaseRemoteConfig;
using firebase::remote_config::ValueSource;

TEST(RemoteConfigStandIn, ValuesReadAsTheSdkReadsThem) {
    struct Case {
        const char* text;
        bool flag;
        double number;
    };
    // The flag is true for 1, true, yes and on in any case; other numbers, even 2.5, are false.
    // The number needs the whole text to be numeric: "2.5x" gives 0 and not 2.5.
    for (const Case& c :
         {Case{"1", true, 1}, Case{"TRUE", true, 0}, Case{"yes", true, 0}, Case{"On", true, 0}, Case{"0", false, 0},
          Case{"2.5", false, 2.5}, Case{"-3", false, -3}, Case{"2.5x", false, 0}, Case{"", false, 0}}) {
        ConfigValue value(c.text, ValueSource::RemoteValue);
        EXPECT_EQ(value.BooleanValue(), c.flag) << c.text;
        EXPECT_EQ(value.DoubleValue(), c.number) << c.text;
    }
}

TEST(RemoteConfigStandIn, DefaultsAnswerUntilAFetchIsActivatedAndAFetchWithoutServiceFails) {
    engine::testing::HeadlessEngine h;
    auto& config = FirebaseRemoteConfig::DefaultInstance();
    // The default's text includes the quotation marks. It is returned unchanged below, so defaults
    // are not unpacked as JSON strings.
    config.SetDefaults({{"a", R"("1")"}});
    EXPECT_EQ(config.GetValue("a").Source(), ValueSource::DefaultValue);
    EXPECT_EQ(config.GetValue("a").StringValue(), R"("1")");
    // A key with neither a fetched value nor a default still answers, with an empty text and its
    // own source, so callers can tell it from a default that happens to be empty.
    EXPECT_EQ(config.GetValue("b").Source(), ValueSource::StaticValue);
    EXPECT_EQ(config.GetValue("b").StringValue(), "");
    // Nothing has been fetched yet, so there is nothing to activate.
    EXPECT_FALSE(config.ActivateFetched());

    auto task = config.FetchAsync();
    // Waiting returns normally for a failed task as well; the failure is read from the task and
    // from the fetch information.
    task.Wait();
    EXPECT_TRUE(task.IsFaulted());
    EXPECT_EQ(config.Info().lastFetchStatus, firebase::remote_config::LastFetchStatus::Failure);
    EXPECT_EQ(config.Info().lastFetchFailureReason, firebase::remote_config::FetchFailureReason::Error);
}

TEST(MessagingStandInThreads, TheTokenIsKeptForTheInstallationAndReplacementsArriveOnAWorker) {
    using firebase::messaging::FirebaseMessaging;
    engine::testing::HeadlessEngine h;
    auto first = FirebaseMessaging::GetTokenAsync();
    first.Wait();
    ASSERT_TRUE(first.IsCompletedSuccessfully());
    const std::string token = first.Result();
    // Searching backwards from position 0 can only match at the very beginning, so a result of 0
    // means that the token starts with this prefix.
    EXPECT_EQ(token.rfind("kl-push:", 0), 0u);

    // The same token must come back after the reset, so it has to be read from what the
    // installation stored and not be made anew.
    FirebaseMessaging::ResetForTests();
    auto again = FirebaseMessaging::GetTokenAsync();
    again.Wait();
    EXPECT_EQ(again.Result(), token);
    struct stat info {};
    ASSERT_EQ(::stat((h.dataFolder() / "firebase/messaging_token").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: only the owner may read and
    // write the token.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto main = std::this_thread::get_id();
    std::atomic<bool> offMain{false};
    std::string received;
    FirebaseMessaging::TokenReceived().Subscribe([&](const firebase::messaging::TokenReceivedEventArgs& e) {
        offMain = std::this_thread::get_id() != main;
        received = e.Token;
    });
    FirebaseMessaging::RotateToken();
    // The handler runs on a worker and received is a plain string, so it may only be read once the
    // pool is idle.
    async::WorkerPool::Shared().WaitIdle();
    EXPECT_TRUE(offMain);
    EXPECT_NE(received, token);
    // The event carries the token that is now stored, so a handler and a later read agree.
    EXPECT_EQ(received, FirebaseMessaging::StoredToken());
}

TEST(LocalNotificationStandIn, OnlyTheKnownCallsOfThePlugInAnswer) {
    using sdk::localnotification::LocalNotificationPlugin;
    const std::string plugin = LocalNotificationPlugin::CLASS_NAME;
    struct Case {
        std::string className;
        std::string method;
        std::vector<sdk::localnotification::JavaArgument> arguments;
        const char* error;
    };
    // Each row passes one more step of the lookup than a simpler mistake would: unknown class,
    // unknown method, wrong argument type, null object. A text "1" where a number belongs counts
    // as a missing method, because methods are matched with their argument types.
    const Case cases[] = {
        {"com.example.Other", "CancelNotification", {std::int32_t{1}}, "ClassNotFoundException"},
        {plugin, "Vibrate", {}, "NoSuchMethodError"},
        {plugin, "CancelNotification", {std::string("1")}, "NoSuchMethodError"},
        {plugin, "CreateDefaultChannel", {sdk::android::AndroidJavaObject()}, "NullPointerException"},
    };
    for (const Case& c : cases) {
        try {
            LocalNotificationPlugin::CallStatic(c.className, c.method, c.arguments);
            // This is reached only if the call did not throw. It records a failure without
            // throwing, so the handler below does not swallow it and the remaining rows still run.
            ADD_FAILURE() << c.method;
        } catch (const sdk::android::AndroidJavaException& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // With no notification clicked, the id is -1. Clicking one that was never scheduled is refused
    // and returns false.
    EXPECT_EQ(LocalNotificationPlugin::CallStatic(plugin, "GetNotificationClickedId", {}), -1);
    EXPECT_FALSE(LocalNotificationPlugin::Click(3));
    // The platform is switched last, since the calls above expect the plug-in to answer and on an
    // iPhone there is no Java side.
    engine::Application::SetPlatform(engine::RuntimePlatform::IPhonePlayer);
    EXPECT_THROW(LocalNotificationPlugin::CallStatic(plugin, "ClearGroupNotifications", {}), sdk::android::AndroidJavaException);
}

}  // namespace
