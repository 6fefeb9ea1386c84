// The analytics services behind the hub, the hub singleton, and the dependency check.

#include <gtest/gtest.h>

#include <thread>

#include "engagement/AppTracker.h"
#include "engagement/KLAnalyticsAppsFlyer.h"
#include "engagement/KLAnalyticsFacebook.h"
#include "engagement/KLAnalyticsFirebase.h"
#include "engagement/KLFirebase.h"
#include "frame/KLAnalyticsHub.h"
#include "hub/HubTestSupport.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/SceneManager.h"
#include "platform/sdk/appsflyer/AppsFlyer.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/firebase/FirebaseAnalytics.h"
#include "platform/sdk/firebase/FirebaseApp.h"

namespace {

using sdk::appsflyer::AppsFlyer;
using sdk::facebook::FB;
using sdk::firebase::FirebaseAnalytics;

// Feeds events, purchases, user properties and screens to three analytics services and reads back
// what arrived from the static event lists and call logs of the SDK classes. Further tests go
// through the hub singleton that owns the services, start the attribution SDK from a component,
// and run the Firebase dependency check. The SDK state is static, so the exact counts hold only
// when a test begins with empty logs. Work that is finished by the engine shows up after
// h().Step(), while the dependency check needs WorkerPool::WaitIdle() because it completes on
// another thread.
class Services : public hub_test::HubFixture {
protected:
    // One text, one number and one bool, so a single event shows how each parameter type is
    // converted on its way to an SDK.
    std::vector<kl::AnalyticsParameter> Sample() {
        return {kl::AnalyticsParameter("a", std::string("x")), kl::AnalyticsParameter("b", 2.5),
                kl::AnalyticsParameter("c", true)};
    }
};

TEST_F(Services, EventsReachBothServicesWithTheirTypes) {
    kl::KLAnalyticsFacebook facebook;
    kl::KLAnalyticsFirebase firebase;
    kl::KLAnalyticsAppsFlyer appsFlyer;
    facebook.SendEvent("level_end", Sample());
    firebase.SendEvent("level_end", Sample());
    appsFlyer.SendEvent("level_end", Sample());

    auto events = FirebaseAnalytics::Events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].parameters.size(), 3u);
    EXPECT_EQ(std::get<std::string>(events[0].parameters[0].value), "x");
    EXPECT_EQ(std::get<double>(events[0].parameters[1].value), 2.5);
    // The bool true arrives as the double 1.0. Reading it with std::get<bool> would not match what
    // the services send.
    EXPECT_EQ(std::get<double>(events[0].parameters[2].value), 1.0);

    auto appEvents = FB::AppEvents();
    ASSERT_EQ(appEvents.size(), 1u);
    // A plain event must leave the sum empty, even though parameter b is a number that could be
    // taken for one.
    EXPECT_FALSE(appEvents[0].valueToSum.has_value());
    EXPECT_EQ(std::get<std::string>(appEvents[0].parameters.at("a")), "x");
    EXPECT_EQ(std::get<double>(appEvents[0].parameters.at("b")), 2.5);
    EXPECT_EQ(std::get<double>(appEvents[0].parameters.at("c")), 1.0);
    // The attribution service accepts the same event but makes no SDK call for it; only purchases
    // go out that way, as the purchase test shows.
    EXPECT_TRUE(AppsFlyer::CallLog().Calls().empty());
}

TEST_F(Services, TheMapFormSendsTexts) {
    kl::KLAnalyticsFacebook facebook;
    kl::KLAnalyticsFirebase firebase;
    std::map<std::string, std::string> values{{"k", "v"}};
    facebook.SendEvent("e", values);
    firebase.SendEvent("e", values);
    // With at() an event that never arrived raises an exception and fails the test, where
    // operator[] would read past the end.
    EXPECT_EQ(std::get<std::string>(FirebaseAnalytics::Events().at(0).parameters.at(0).value), "v");
    EXPECT_EQ(std::get<std::string>(FB::AppEvents().at(0).parameters.at("k")), "v");
}

TEST_F(Services, APurchaseReachesTheSocialNetworkAndAttributionOnly) {
    kl::KLAnalyticsFacebook facebook;
    kl::KLAnalyticsFirebase firebase;
    kl::KLAnalyticsAppsFlyer appsFlyer;
    // The same purchase goes through the common interface to the three services, so the
    // differences checked below come from the services alone.
    for (kl::IAnalyticsSystem* s : std::initializer_list<kl::IAnalyticsSystem*>{&facebook, &firebase, &appsFlyer}) {
        s->LogPurchase("p", 1.99f, "BRL");
    }
    auto purchase = FB::CallLog().Last("LogPurchase");
    ASSERT_TRUE(purchase);
    EXPECT_EQ(purchase->Argument("currency"), "BRL");
    auto rich = AppsFlyer::CallLog().Last("trackRichEvent");
    ASSERT_TRUE(rich);
    // Flattening the arguments into pairs lets one comparison check names, values and their order.
    // The product id "p" is expected twice, as content type and as content id.
    std::vector<std::pair<std::string, std::string>> args;
    for (const auto& a : rich->arguments) args.emplace_back(a.name, a.value);
    EXPECT_EQ(args, (std::vector<std::pair<std::string, std::string>>{{"name", "af_purchase"},
                                                                      {"af_revenue", "1.99"},
                                                                      {"af_content_type", "p"},
                                                                      {"af_content_id", "p"},
                                                                      {"af_currency", "BRL"}}));
    // Firebase ignores the purchase without recording any event.
    EXPECT_TRUE(FirebaseAnalytics::Events().empty());
}

TEST_F(Services, RevenueTextIsLocaleFree) {
    struct Case {
        float amount;
        const char* text;
    };
    // 1.99f is not exactly 1.99, so widening it to double and printing all digits would give
    // 1.9900000095 and so on. The text must stop at float precision, use a point, add no thousands
    // separator (1234.56) and drop an empty fraction (10, not 10.0).
    for (const Case& c : {Case{1.99f, "1.99"}, Case{10.f, "10"}, Case{0.5f, "0.5"}, Case{1234.56f, "1234.56"}}) {
        EXPECT_EQ(kl::KLAnalyticsAppsFlyer::RevenueText(c.amount), c.text);
    }
}

TEST_F(Services, IncrementedPropertiesCountInTheEngineStore) {
    kl::KLAnalyticsFirebase firebase;
    // The count starts from nothing stored: the first call gives 0 + 1 = 1, the second 1 + 1 = 2.
    // The SDK receives the new total as text, not the increment.
    firebase.IncrementUserProperty("cumulative_sessions", 1);
    firebase.IncrementUserProperty("cumulative_sessions", 1);
    auto calls = FirebaseAnalytics::CallLog().Calls("SetUserProperty");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Argument("value"), "1");
    EXPECT_EQ(calls[1].Argument("value"), "2");
    // The running total lives in PlayerPrefs under "user_property_" plus the property name;
    // changing that prefix would restart the counts of existing players.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("user_property_cumulative_sessions"), 2);
    EXPECT_TRUE(log_.Contains("[KLAnalyticsFirebase] Setting user property cumulative_sessions to 2"));
}

TEST_F(Services, TheScreenIsTheActiveSceneWithTheGivenClass) {
    engine::SceneManager::AddToBuild("Assets/Scenes/Home.moxel", [] {});
    // The scene is loaded by its file name without folder or extension, and that same short name
    // is later reported as screenName. The argument of SetScreen ends up as screenClass only.
    engine::SceneManager::LoadScene("Home");
    h().Step();
    kl::KLAnalyticsFirebase firebase;
    firebase.SetScreen("Album");
    auto call = FirebaseAnalytics::CallLog().Last("SetCurrentScreen");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Argument("screenName"), "Home");
    EXPECT_EQ(call->Argument("screenClass"), "Album");
}

TEST_F(Services, SdkFailuresStayInsideTheServices) {
    // An injected failure stays in force over several calls, so one injection per SDK covers the
    // whole list below.
    FirebaseAnalytics::InjectFailure("firebase down");
    FB::InjectFailure("graph down");
    kl::KLAnalyticsFacebook facebook;
    kl::KLAnalyticsFirebase firebase;
    EXPECT_NO_THROW(facebook.SendEvent("e", Sample()));
    EXPECT_NO_THROW(facebook.SendEvent("e", std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_NO_THROW(facebook.LogPurchase("p", 1.f, "USD"));
    EXPECT_NO_THROW(firebase.SendEvent("e", Sample()));
    EXPECT_NO_THROW(firebase.SendEvent("e", std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_NO_THROW(firebase.SetUserProperty("p", "v"));
    EXPECT_NO_THROW(firebase.SetScreen("s"));
    // Three lines for three Facebook calls: both event forms and the purchase, whose failure is
    // logged under the same FB.LogAppEvent() text.
    EXPECT_EQ(log_.Count("KLAnalyticsFacebook: There was an issue with FB.LogAppEvent(). graph down Exception caught."), 3);
    // Four lines for the four Firebase calls: two event forms, the user property and the screen.
    EXPECT_EQ(log_.Count("firebase down"), 4);
}

TEST_F(Services, FacebookActivatesTheAppOnceTheSdkIsInitialised) {
    kl::KLAnalyticsFacebook facebook;
    facebook.Initialize();
    EXPECT_EQ(FB::CallLog().Count("Init"), 1u);
    // Initialisation finishes in a later frame, and ActivateApp has to wait for it.
    EXPECT_EQ(FB::CallLog().Count("ActivateApp"), 0u);
    h().Step();
    EXPECT_EQ(FB::CallLog().Count("ActivateApp"), 1u);
    kl::KLAnalyticsFacebook again;
    // The SDK is already initialised here, so the second service skips Init and activates at once,
    // without a Step.
    again.Initialize();
    EXPECT_EQ(FB::CallLog().Count("Init"), 1u);
    EXPECT_EQ(FB::CallLog().Count("ActivateApp"), 2u);
}

TEST_F(Services, TheHubBuildsItsServicesAndForwardsPauses) {
    auto* hub = kl::KLAnalyticsHub::Instance();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->gameObject()->name(), "KLAnalytics");
    // The list order is part of the check: Facebook, Firebase, then AppsFlyer.
    const auto& systems = hub->Forwarding().AnalyticsSystems();
    ASSERT_EQ(systems.size(), 3u);
    EXPECT_NE(dynamic_cast<kl::KLAnalyticsFacebook*>(systems[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<kl::KLAnalyticsFirebase*>(systems[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<kl::KLAnalyticsAppsFlyer*>(systems[2].get()), nullptr);
    EXPECT_TRUE(FirebaseAnalytics::AnalyticsCollectionEnabled());

    kl::KLAnalyticsHub::Analytics()->SendEvent("level_end", Sample());
    EXPECT_TRUE(log_.Contains("[KLAnalytics] \n[level_end:"));
    EXPECT_EQ(FirebaseAnalytics::Events().size(), 1u);

    // Overrides only the pause notice and writes it to a vector it doesn't own. The pointer must
    // be set before the probe is added, because NotifyPause uses it unchecked.
    struct PauseProbe : kl::KLAnalyticsAppsFlyer {
        std::vector<bool>* seen;
        void NotifyPause(bool paused) override { seen->push_back(paused); }
    };
    std::vector<bool> seen;
    auto probe = std::make_shared<PauseProbe>();
    probe->seen = &seen;
    hub->Forwarding().AddAnalyticsSystem(probe);
    // Leaving and returning get a frame each, so they are delivered as two notices: true, then
    // false.
    h().InjectLeave();
    h().Step();
    h().InjectReturn();
    h().Step();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Services, AppTrackerStartsTheAttributionSdkInOrder) {
    auto* tracker = engine::GameObject::Create("Tracker")->AddComponent<kl::AppTracker>();
    h().Step();
    std::vector<std::string> calls;
    for (const auto& c : AppsFlyer::CallLog().Calls()) calls.push_back(c.call);
    // The comparison fixes the order as well as the set of calls: key and app id must be in place
    // before init, and conversion data is requested only after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"setIsDebug", "setAppsFlyerKey", "setAppID", "init", "loadConversionData",
                                               "setGCMProjectNumber"}));
    // The callback target is the class name, the same text as callbackClassName(), and not the
    // name "Tracker" given to the object.
    EXPECT_EQ(AppsFlyer::CallLog().Last("loadConversionData")->Argument("callbackObject"), "AppTracker");
    EXPECT_EQ(tracker->callbackClassName(), "AppTracker");
    EXPECT_TRUE(AppsFlyer::IsStarted());
    // The key reached the SDK but not the log.
    auto key = AppsFlyer::CallLog().Last("init")->Argument("key");
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->empty());
    EXPECT_FALSE(log_.Contains(*key));
}

class DependencyCheckThreads : public hub_test::HubFixture {};

TEST_F(DependencyCheckThreads, EachAnswerIsLoggedAndOnlyAvailableSetsTheFlag) {
    using sdk::firebase::DependencyStatus;
    // Available comes last because a resolved result ends further checks, whereas the two failing
    // answers leave the next call free to ask again.
    for (auto status :
         {DependencyStatus::UnavailableUpdaterequired, DependencyStatus::UnavilableMissing, DependencyStatus::Available}) {
        sdk::firebase::FirebaseApp::SetDependencyCheckResult(status);
        kl::KLFirebase::CheckFirebaseDependencies();
        // The answer is stored from a worker, so status and flag are read only once the pool is
        // idle.
        async::WorkerPool::Shared().WaitIdle();
        EXPECT_EQ(kl::KLFirebase::LastDependencyStatus(), status);
        bool available = status == DependencyStatus::Available;
        EXPECT_EQ(kl::KLFirebase::FirebaseDependenciesResolved(), available);
        if (!available) {
            // The status is part of the text, so the line of an earlier round isn't counted here.
            EXPECT_EQ(log_.Count(std::string("Could not resolve all Firebase dependencies. Dependency Status: ") +
                                 sdk::firebase::ToString(status)),
                      1);
        }
    }
    EXPECT_TRUE(log_.Contains("[KLFirebase] All Firebase dependencies resolved."));
    EXPECT_EQ(sdk::firebase::FirebaseApp::GetLogLevel(), sdk::firebase::LogLevel::Assert);
    // This fourth call stops at the resolved flag, which is why the SDK count below remains 3.
    kl::KLFirebase::CheckFirebaseDependencies();
    EXPECT_TRUE(log_.Contains("[KLFirebase] Dependencies already resolved"));
    EXPECT_EQ(sdk::firebase::FirebaseApp::CallLog().Count("CheckAndFixDependenciesAsync"), 3u);
}

TEST_F(DependencyCheckThreads, TheCheckCompletesOnAWorkerAndPublishesTheLogLevelFirst) {
    // Holding the check keeps it from finishing before the Checking state has been seen.
    sdk::firebase::FirebaseApp::HoldDependencyChecks(true);
    kl::KLFirebase::CheckFirebaseDependencies();
    EXPECT_EQ(kl::KLFirebase::State(), kl::KLFirebase::CheckState::Checking);
    std::atomic<bool> stop{false};
    std::atomic<bool> ordered{true};
    // A reader that sees the flag must also see the log level.
    std::thread reader([&] {
        // The flag is read first and the log level second. If the flag were published before the
        // level, this order could catch the gap between them.
        while (!stop.load()) {
            if (kl::KLFirebase::FirebaseDependenciesResolved() &&
                sdk::firebase::FirebaseApp::GetLogLevel() != sdk::firebase::LogLevel::Assert) {
                ordered = false;
            }
        }
    });
    // From here to join() no ASSERT may be added: its early return would destroy a joinable
    // std::thread, which terminates the process.
    sdk::firebase::FirebaseApp::ReleaseDependencyChecks();
    async::WorkerPool::Shared().WaitIdle();
    stop = true;
    reader.join();
    EXPECT_TRUE(kl::KLFirebase::FirebaseDependenciesResolved());
    EXPECT_TRUE(ordered.load());
}

class HubProxyThreads : public hub_test::HubFixture {};

TEST_F(HubProxyThreads, CallsFromAWorkerReachTheHubOnTheMainThread) {
    // The hub is created on the main thread first, so the worker does no more than send through
    // the existing one.
    kl::KLAnalyticsHub::Instance();
    std::thread worker([] { kl::KLAnalyticsHub::Analytics()->SendEvent("from_worker", {}); });
    worker.join();
    // The worker has already ended, yet nothing has arrived: its call is queued until the next
    // frame. A call from the main thread, as in the hub test above, arrives without a Step.
    EXPECT_TRUE(FirebaseAnalytics::Events().empty());
    h().Step();
    ASSERT_EQ(FirebaseAnalytics::Events().size(), 1u);
    EXPECT_EQ(FirebaseAnalytics::Events()[0].name, "from_worker");
}

}  // namespace
