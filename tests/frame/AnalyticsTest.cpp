/*
 * Checks how analytics parameters turn into text, and how the KLAnalytics hub logs a call and
 * passes it on to the registered services. Recording services append to one journal owned by the
 * test, so a single comparison covers which service was called, with what and in which order.
 * Console output is checked separately through a log capture, and the identifier test runs on a
 * headless engine whose clock and time zone it sets itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/AnalyticsParameter.h"
#include "frame/KLAnalytics.h"
#include "frame/KLAnalyticsEvent.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using kl::AnalyticsParameter;
using kl::ParameterType;

namespace {

// Records every call it gets, in one shared journal; can be told to fail.
class RecordingSystem : public kl::IAnalyticsSystem {
public:
    // The journal is held by reference and shared between services, so it must outlive them; the
    // tests declare it before the hub.
    RecordingSystem(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
    bool fail = false;

    void Initialize() override { Note("Initialize"); }
    void SendEvent(const std::string& eventName, const std::vector<AnalyticsParameter>& parameters) override {
        Note("SendEvent " + eventName + " " + std::to_string(parameters.size()));
    }
    // Journalled under a different word from the vector overload, so a test can tell which of the
    // two the hub chose.
    void SendEvent(const std::string& eventName, const std::map<std::string, std::string>&) override {
        Note("SendMap " + eventName);
    }
    void SetUserProperty(const std::string& name, const std::string& value) override {
        Note("SetUserProperty " + name + "=" + value);
    }
    void SetScreen(const std::string& screenName) override { Note("SetScreen " + screenName); }
    void LogPurchase(const std::string& purchaseId, float, const std::string& currencyCode) override {
        Note("LogPurchase " + purchaseId + " " + currencyCode);
    }
    void IncrementUserProperty(const std::string& name, int32_t increment) override {
        Note("Increment " + name + " " + std::to_string(increment));
    }
    void NotifyPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }

private:
    void Note(const std::string& call) {
        // The entry is written before the throw, so a failing service still leaves proof that it
        // was called.
        journal_.push_back(name_ + ": " + call);
        if (fail) throw std::runtime_error("sdk down");
    }
    std::string name_;
    std::vector<std::string>& journal_;
};

class LevelEnd : public kl::KLAnalyticsEvent {
public:
    // The 2 matches the number of parameters added below.
    LevelEnd() : KLAnalyticsEvent(2) {
        AddParameter("stars", 3);
        AddParameter("world", "forest");
    }
    std::string EventName() const override { return "level_end"; }
};

}  // namespace

TEST(AnalyticsParameter, ValuesAndTextForms) {
    // A typed null pointer picks the C string constructor. Null text and an empty optional both
    // become the word "null", not an empty string.
    const char* none = nullptr;
    AnalyticsParameter missing("name", none);
    EXPECT_EQ(missing.Type(), ParameterType::STRING);
    EXPECT_EQ(missing.StringValue(), "null");
    EXPECT_EQ(AnalyticsParameter("name", std::optional<std::string>()).StringValue(), "null");
    AnalyticsParameter flag("ok", true);
    EXPECT_EQ(flag.Type(), ParameterType::DOUBLE);
    EXPECT_EQ(flag.DoubleValue(), 1.0);

    struct Case {
        AnalyticsParameter p;
        const char* text;
    };
    // Numbers are held as doubles and printed with up to 15 significant digits. The float 1.99f
    // widens to about 1.990000009536743, hence the long text, while 42 and false print without a
    // decimal point.
    const Case cases[] = {
        {{"a", 1.0}, "a=1"}, {{"a", 0.5}, "a=0.5"},   {{"a", 0.00001}, "a=1E-05"},          {{"a", false}, "a=0"},
        {{"a", 42}, "a=42"}, {{"a", "x y"}, "a=x y"}, {{"a", 1.99f}, "a=1.99000000953674"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.p.ToString(), c.text);
}

TEST(KLAnalytics, ConsoleFormOfEvents) {
    EXPECT_EQ(kl::KLAnalytics::CreteEventLogString("empty", {}), "\n[empty:]");
    LevelEnd event;
    // A comma follows each parameter, the last one included, so the closing bracket comes straight
    // after "forest,".
    EXPECT_EQ(event.ToString(), "\n[level_end:\n    stars=3,\n    world=forest,]");

    engine::LogCapture capture;
    // With no service added, Submit has nothing to forward to; the console line is its one visible
    // effect.
    kl::KLAnalytics hub;
    event.Submit(hub);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"[KLAnalytics] \n[level_end:\n    stars=3,\n    world=forest,]"}));
}

TEST(KLAnalytics, ForwardsInOrderAndIsolatesAFailingService) {
    engine::LogCapture capture;
    std::vector<std::string> journal;
    auto facebook = std::make_shared<RecordingSystem>("facebook", journal);
    auto firebase = std::make_shared<RecordingSystem>("firebase", journal);
    auto appsflyer = std::make_shared<RecordingSystem>("appsflyer", journal);
    kl::KLAnalytics hub;
    hub.AddAnalyticsSystem(facebook);
    hub.AddAnalyticsSystem(firebase);
    hub.AddAnalyticsSystem(appsflyer);
    // The service in the middle fails, so the journal shows both that the one after it is still
    // reached and that the failing one stays registered for later calls. The exact match also
    // shows that adding a service doesn't initialise it: the journal has no such entry.
    firebase->fail = true;

    EXPECT_NO_THROW(hub.SendEvent("package_opened", {{"pack", "free"}}));
    hub.SetScreen("home");
    hub.SetUserProperty("sound_state", "on");
    hub.IncrementUserProperty("cumulative_sessions", 1);
    hub.NotifyPause(true);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"facebook: SendEvent package_opened 1", "firebase: SendEvent package_opened 1",
                                        "appsflyer: SendEvent package_opened 1", "facebook: SetScreen home",
                                        "firebase: SetScreen home", "appsflyer: SetScreen home",
                                        "facebook: SetUserProperty sound_state=on", "firebase: SetUserProperty sound_state=on",
                                        "appsflyer: SetUserProperty sound_state=on", "facebook: Increment cumulative_sessions 1",
                                        "firebase: Increment cumulative_sessions 1", "appsflyer: Increment cumulative_sessions 1",
                                        "facebook: Pause", "firebase: Pause", "appsflyer: Pause"}));
    // The error line names the hub method, the service's run-time type and the exception text. One
    // match is enough, as the later failures come from other hub methods.
    EXPECT_EQ(capture.Count("[KLAnalytics] SendEvent failed in RecordingSystem: sdk down"), 1);
    EXPECT_TRUE(capture.Contains("[KLAnalytics] SetScreen :: home"));
}

// p1 is dropped because its last argument is false, p2 because the build is a debug build, so p3
// alone arrives.
TEST(KLAnalytics, PurchasesReachServicesOnlyWhenValidAndNotDebug) {
    std::vector<std::string> journal;
    kl::KLAnalytics hub;
    hub.AddAnalyticsSystem(std::make_shared<RecordingSystem>("s", journal));
    hub.LogPurchase("p1", 1.99f, "USD", false);
    engine::Application::SetDebugBuild(true);
    hub.LogPurchase("p2", 1.99f, "USD", true);
    // The debug flag is static engine state; left on, it would also block p3 and purchases in
    // later tests.
    engine::Application::SetDebugBuild(false);
    hub.LogPurchase("p3", 1.99f, "USD", true);
    EXPECT_EQ(journal, (std::vector<std::string>{"s: LogPurchase p3 USD"}));
}

TEST(KLAnalytics, UniqueStringsCarryDeviceLocalTimeAndTenDrawnCharacters) {
    engine::testing::HeadlessEngine::Options options;
    // 23:30 UTC on 7 March plus two hours is 01:30 on 8 March, so a result built from UTC would
    // differ in the date as well as the hour.
    options.utcStart = std::chrono::sys_days{std::chrono::year{2024} / 3 / 7} + std::chrono::hours{23} + std::chrono::minutes{30};
    options.localUtcOffset = std::chrono::hours{2};
    engine::testing::HeadlessEngine h(options);
    h.Step();
    std::string device = engine::SystemInfo::deviceUniqueIdentifier();
    std::string id = kl::KLAnalytics::GenerateUniqueString();
    // 19 is the length of "03/08/2024 01:30:00": ten for the date, one space, eight for the time.
    // The other ten are the drawn characters.
    ASSERT_EQ(id.size(), device.size() + 19 + 10);
    EXPECT_EQ(id.substr(0, device.size()), device);
    EXPECT_EQ(id.substr(device.size(), 19), "03/08/2024 01:30:00");
    std::string drawn = id.substr(device.size() + 19);
    EXPECT_EQ(drawn.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos);

    // Re-seeding the engine's shared generator cannot make two identifiers of one second repeat.
    engine::Random::InitState(5);
    std::string first = kl::KLAnalytics::GenerateUniqueString();
    engine::Random::InitState(5);
    // No frame is stepped between the two calls, so the device and time parts agree and the
    // difference has to come from the drawn characters.
    EXPECT_NE(kl::KLAnalytics::GenerateUniqueString(), first);
}
