// The SDK stand-ins: what they record, where they complete, and how the Java bridge answers.

#include <gtest/gtest.h>

#include <thread>

#include "hub/HubTestSupport.h"
#include "platform/engine/Application.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/android/AndroidJava.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/firebase/FirebaseApp.h"

namespace {

using sdk::android::AndroidJavaClass;
using sdk::android::AndroidJavaException;
using sdk::android::AndroidJavaObject;

// Adds nothing to the hub fixture, whose h() gives the running headless engine. The second,
// equally empty fixture further down gives the tests with threads a suite name of their own, so
// they can be selected separately.
class StandIns : public hub_test::HubFixture {};

TEST_F(StandIns, SecretArgumentsAreRecordedButNeverLogged) {
    engine::LogCapture capture;
    // The record is logged at debug level, so the level must be lowered before the call or the
    // capture would stay empty. It is set back before the checks so that it does not carry over.
    engine::Log::SetLevel(engine::LogLevel::Debug);
    sdk::SdkCallLog log("probe");
    // The third value marks the argument as secret. The call log still keeps the real text for
    // tests to read; only the printed line replaces it.
    log.Record("init", {{"key", "s3cr3t-key", true}, {"appId", "com.example"}});
    engine::Log::SetLevel(engine::LogLevel::Info);
    EXPECT_EQ(log.Last("init")->Argument("key"), "s3cr3t-key");
    EXPECT_TRUE(capture.Contains("[sdk:probe] init key=<not logged> appId=com.example"));
    EXPECT_FALSE(capture.Contains("s3cr3t-key"));
    log.Clear();
    EXPECT_TRUE(log.Calls().empty());
}

TEST_F(StandIns, FacebookInitialisationCompletesAtTheEndOfTheFrame) {
    bool done = false;
    sdk::facebook::FB::Init([&] { done = true; });
    // The callback must not run inside Init: until the frame has been stepped, both the flag and
    // the SDK's own state say not ready.
    EXPECT_FALSE(done);
    EXPECT_FALSE(sdk::facebook::FB::IsInitialized());
    h().Step();
    EXPECT_TRUE(done);
    EXPECT_TRUE(sdk::facebook::FB::IsInitialized());
}

TEST_F(StandIns, NamedAppsKeepTheirOptions) {
    sdk::firebase::AppOptions options;
    options.projectId = "studio-auth";
    auto& app = sdk::firebase::FirebaseApp::Create(options, "auth");
    // A second Create under the same name returns the existing app and ignores the empty options
    // passed with it, so the project id below is still the first one.
    EXPECT_EQ(&sdk::firebase::FirebaseApp::Create({}, "auth"), &app);
    EXPECT_EQ(sdk::firebase::FirebaseApp::GetInstance("auth")->Options().projectId, "studio-auth");
    EXPECT_EQ(sdk::firebase::FirebaseApp::GetInstance("missing"), nullptr);
    EXPECT_EQ(sdk::firebase::FirebaseApp::DefaultInstance().Name(), sdk::firebase::FirebaseApp::DEFAULT_APP_NAME);
}

TEST_F(StandIns, TheJavaBridgeAnswersAsADeviceWithoutPlugIns) {
    AndroidJavaClass player(AndroidJavaClass::PLAYER_CLASS);
    AndroidJavaObject activity = player.GetStaticObject("currentActivity");
    EXPECT_EQ(activity.ClassName(), "android.app.Activity");
    EXPECT_EQ(activity.CallObject("getApplicationContext").ClassName(), "android.app.Application");
    // An intent without extras answers with a null object and not an exception, so callers have to
    // test IsNull.
    EXPECT_TRUE(activity.CallObject("getIntent").CallObject("getExtras").IsNull());
    // The class is looked up in the constructor, so an unknown one throws before any method is
    // called on it.
    EXPECT_THROW(AndroidJavaClass("com.kelvo.nativeaudio.AudioFactory"), AndroidJavaException);
    EXPECT_THROW(activity.CallBool("isUsingEarphones"), AndroidJavaException);
    EXPECT_THROW(player.GetStaticObject("nothing"), AndroidJavaException);
    // The count is 2 because the failed lookup of "nothing" is recorded as well as the successful
    // one of the activity.
    EXPECT_EQ(AndroidJavaClass::CallLog().Count("GetStatic"), 2u);

    engine::Application::SetPlatform(engine::RuntimePlatform::IPhonePlayer);
    EXPECT_THROW(AndroidJavaClass(AndroidJavaClass::PLAYER_CLASS), AndroidJavaException);
}

class StandInsThreads : public hub_test::HubFixture {};

TEST_F(StandInsThreads, TheDependencyCheckEndsOnAWorkerThread) {
    std::thread::id ended;
    auto task = sdk::firebase::FirebaseApp::CheckAndFixDependenciesAsync().ContinueWith(
        [&](const async::SdkTask<sdk::firebase::DependencyStatus>& t) {
            // The continuation notes the thread it runs on. The test reads the id only after Wait,
            // when the continuation has finished writing it.
            ended = std::this_thread::get_id();
            return t.Result();
        });
    task.Wait();
    EXPECT_NE(ended, std::this_thread::get_id());
    EXPECT_EQ(task.Result(), sdk::firebase::DependencyStatus::Available);
}

TEST_F(StandInsThreads, CallbacksPostedFromAWorkerRunOnTheMainThread) {
    std::thread::id ran;
    std::thread worker([&] { sdk::SdkCallbacks::Post([&] { ran = std::this_thread::get_id(); }); });
    // Joining first makes sure that the callback is queued before the frames are stepped. The
    // worker is gone by then, so the callback can only have been run by the stepping thread.
    worker.join();
    h().Step(2);
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST_F(StandInsThreads, CallLogsTakeRecordsFromManyThreads) {
    sdk::SdkCallLog log("many");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) log.Record("call");
        });
    }
    for (auto& t : threads) t.join();
    // Four threads with 100 records each make 400; an entry lost to two simultaneous writes would
    // lower the count. All threads are joined before it is read.
    EXPECT_EQ(log.Count("call"), 400u);
}

}  // namespace
