// Sessions, the application events and the install flag.

#include <gtest/gtest.h>

#include "data/KLPlayerPrefs.h"
#include "engagement/AppAnalytics.h"
#include "engagement/Install.h"
#include "engagement/Session.h"
#include "frame/ArgumentException.h"
#include "hub/HubTestSupport.h"
#include "platform/sdk/firebase/FirebaseAnalytics.h"

namespace {

using kl::AnalyticsParameter;
using kl::TimeSpan;

// One object serves as both interfaces, so it can be a session's property manager and also the
// sink behind AppAnalytics. Only events and increments are kept; the empty overrides drop calls
// these tests don't check.
class RecordingAnalytics : public kl::IAnalytics, public kl::IUserPropertyManager {
public:
    struct Event {
        std::string name;
        std::vector<AnalyticsParameter> parameters;
    };
    void SetScreen(const std::string&) override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void IncrementUserProperty(const std::string& name, int32_t increment) override { increments.emplace_back(name, increment); }
    void LogPurchase(const std::string&, float, const std::string&, bool) override {}
    void SendEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) override {
        events.push_back({name, parameters});
    }
    std::vector<Event> events;
    std::vector<std::pair<std::string, int32_t>> increments;
};

class FakeTime : public kl::ITimeService {
public:
    kl::DateTime UtcNow() override { return now; }
    // A TimeSpan counts ticks of 100 ns, 10,000,000 to the second. A negative argument sets the
    // clock back, which the -60 case below uses.
    void Advance(double seconds) { now = now + TimeSpan(static_cast<std::int64_t>(seconds * 10'000'000)); }
    kl::DateTime now = kl::DateTime::Unspecified(2024, 1, 1, 12);
};

class Sessions : public hub_test::HubFixture {
protected:
    Sessions() {
        session = std::make_shared<kl::Session>(1800, time, analytics, std::make_shared<kl::AppAnalytics>(analytics));
        // Subscribing has to come before Initialize, because that call already raises the first
        // start; the other way round the counter would stay at 0.
        session->SessionStart().Subscribe([this](kl::ISession&, const kl::SessionEventArgs&) { ++starts; });
        session->Initialize();
    }
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::shared_ptr<kl::Session> session;
    int starts = 0;
};

TEST_F(Sessions, InitialisationStartsASession) {
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(analytics->events.size(), 1u);
    const auto& e = analytics->events[0];
    EXPECT_EQ(e.name, "kl_session_start");
    EXPECT_EQ(e.parameters, (std::vector<AnalyticsParameter>{AnalyticsParameter("device_status", std::string("online")),
                                                             AnalyticsParameter("resumed_app", 1.0),
                                                             AnalyticsParameter("load_duration_mili", 0.0)}));
    EXPECT_EQ(analytics->increments, (std::vector<std::pair<std::string, int32_t>>{{"cumulative_sessions", 1}}));
    EXPECT_TRUE(session->Initialized());
}

TEST_F(Sessions, OnlyAGapBeyondTheIntervalStartsOne) {
    struct Case {
        double seconds;
        int expectedStarts;
    };
    // All cases share one session, so each relies on the previous return having cleared the mark.
    // The limit is exclusive: 1800 s starts nothing, 1800.2 s does, and a clock set back by 60 s
    // counts as a short gap. Resume and focus gain both report the return, yet 7200 s gives one
    // start, since the first of them uses up the mark.
    for (const Case& c : {Case{1800, 0}, Case{1800.2, 1}, Case{1799, 0}, Case{7200, 1}, Case{-60, 0}}) {
        starts = 0;
        session->NotifyLostFocus();
        session->NotifyAppPause();
        time->Advance(c.seconds);
        session->NotifyAppResume();
        session->NotifyGotFocus();
        EXPECT_EQ(starts, c.expectedStarts) << c.seconds;
    }
}

// 3 + 1799 = 1802 s have passed since the pause, which is over the limit of 1800, but only 1799
// since the loss of focus. Zero starts shows that the later step moved the mark forward.
TEST_F(Sessions, TheGapCountsFromTheLaterBackgroundStep) {
    starts = 0;
    session->NotifyAppPause();
    time->Advance(3);
    session->NotifyLostFocus();
    time->Advance(1799);
    session->NotifyAppResume();
    EXPECT_EQ(starts, 0);
}

TEST_F(Sessions, AReturnClearsTheMarkEvenAfterAShortGap) {
    starts = 0;
    session->NotifyAppPause();
    time->Advance(10);
    session->NotifyAppResume();
    // Were the mark kept after the 10 s gap, the focus gain below would see 4010 s of absence and
    // start a session.
    EXPECT_FALSE(session->LastMarkedSessionTime().has_value());
    // Long in the foreground, then a focus gain with no absence before it.
    time->Advance(4000);
    session->NotifyGotFocus();
    EXPECT_EQ(starts, 0);
}

TEST_F(Sessions, MissingCollaboratorsAreNamed) {
    auto app = std::make_shared<kl::AppAnalytics>(analytics);
    // Returns the parameter name carried by the exception, or "none" when nothing was thrown, so a
    // lost guard shows up as a readable mismatch.
    auto name = [](auto&& make) {
        try {
            make();
        } catch (const kl::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("none");
    };
    EXPECT_EQ(name([&] { kl::Session(1800, nullptr, analytics, app); }), "timeService");
    EXPECT_EQ(name([&] { kl::Session(1800, time, nullptr, app); }), "userPropertyManager");
    EXPECT_EQ(name([&] { kl::Session(1800, time, analytics, nullptr); }), "appAnalytics");
    EXPECT_EQ(name([&] { kl::AppAnalytics(nullptr); }), "analytics");
}

// The made session sends its events through app to the recorder, but its property increment goes
// through the hub and arrives at Firebase as SetUserProperty. It reads the engine's wall clock,
// moved 1801 s here, and not the fixture's FakeTime. One of the two recorded events belongs to the
// fixture's own session, which shares the recorder.
TEST_F(Sessions, TheFactoryUsesTheHubAndTheEngineClock) {
    auto app = std::make_shared<kl::AppAnalytics>(analytics);
    auto made = kl::SessionFactory::Create(1800, app);
    made->NotifyAppPause();
    h().clock().AdvanceWall(std::chrono::seconds(1801));
    made->NotifyAppResume();
    // Initialisation was not asked for: the one start is the long return's.
    EXPECT_EQ(analytics->events.size(), 2u);
    h().Step();
    EXPECT_EQ(sdk::firebase::FirebaseAnalytics::CallLog().Last("SetUserProperty")->Argument("name"), "cumulative_sessions");
}

TEST(AppAnalyticsEvents, LoadDurationRoundsHalfToEven) {
    struct Case {
        double ms;
        double expected;
    };
    // A tie goes to the even neighbour, so 2.5 ms gives 2 and 3.5 ms gives 4. At 10,000 ticks to
    // the millisecond, 2.5 ms is passed as 25,000 ticks.
    for (const Case& c : {Case{2.5, 2}, Case{3.5, 4}, Case{0.4, 0}, Case{1234.6, 1235}}) {
        auto span = TimeSpan(static_cast<std::int64_t>(c.ms * 10'000));
        EXPECT_EQ(kl::AppAnalytics::LoadDurationMilliseconds(span), c.expected) << c.ms;
    }
}

TEST(AppAnalyticsEvents, InstallAndRatingParameters) {
    auto analytics = std::make_shared<RecordingAnalytics>();
    kl::AppAnalytics app(analytics);
    // 35,000 ticks are 3.5 ms, which rounds to the 4.0 expected below.
    app.LogInstall(kl::WebRequests::InternetStatus::Offline, false, TimeSpan(35'000));
    app.LogRating(kl::RatingValue::Never);
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].name, "kl_install");
    EXPECT_EQ(
        analytics->events[0].parameters,
        (std::vector<AnalyticsParameter>{AnalyticsParameter("device_status", std::string("offline")),
                                         AnalyticsParameter("resumed_app", 0.0), AnalyticsParameter("load_duration_mili", 4.0)}));
    EXPECT_EQ(analytics->events[1].name, "kl_rating");
    EXPECT_EQ(analytics->events[1].parameters,
              (std::vector<AnalyticsParameter>{AnalyticsParameter("rating", std::string("never"))}));
}

class InstallFlag : public hub_test::HubFixture {};

// The first IsInstall call settles the answer and logs it; later calls return the kept answer,
// even once the report has been marked.
TEST_F(InstallFlag, TheAnswerIsFixedAndTheFlagWaitsForTheReport) {
    EXPECT_TRUE(kl::Install::IsInstall());
    EXPECT_TRUE(log_.Contains("Install initialized. Is New Installation? True"));
    EXPECT_FALSE(kl::KLPlayerPrefs::HasKey(kl::Install::NOT_FIRST_SESSION_PLAYER_PREFS));
    kl::Install::MarkInstallReported();
    EXPECT_TRUE(kl::Install::IsInstall());  // fixed for the process
    EXPECT_EQ(log_.Count("Install initialized."), 1);
    // The reset drops the kept answer but leaves the stored preferences alone, so the next call
    // decides afresh and finds the report already marked.
    kl::Install::ResetForTests();  // a later process
    EXPECT_FALSE(kl::Install::IsInstall());
    EXPECT_TRUE(log_.Contains("Install initialized. Is New Installation? False"));
}

}  // namespace
