// The IronSource adapters over the SDK stand-in: the start once per process, the shared
// interstitial and every location it was offered to, the auto-loading rewarded video, the
// joining of reward and close in either order, and the SDK's failures.

#include <gtest/gtest.h>

#include <memory>

#include "ads/AdNetworkException.h"
#include "ads/AdapterTestSupport.h"
#include "ads/InterstitialIronSourceWrapper.h"
#include "ads/IronSourceInitializer.h"
#include "ads/RewardedIronSourceWrapper.h"
#include "platform/engine/Application.h"
#include "platform/sdk/adverts/AdPlaceholder.h"
#include "platform/sdk/ironsource/IronSource.h"

namespace {

using ads_test::OutcomeOf;
using sdk::adverts::AdLoadScript;
using sdk::adverts::AdShowScript;
using sdk::ironsource::IronSourceService;

class IronSourceAdapters : public ads_test::AdapterFixture {
protected:
    void SetUp() override {
        // The configuration comes before the script, and both come before Start, because the first
        // rewarded load begins by itself at the SDK's start and would otherwise find no answer set
        // for it.
        IronSourceService::Configure(nlohmann::json::object());
        // Rewarded videos load by themselves once the SDK starts: none comes unless a test says so.
        IronSourceService::Script().SetLoad("rewardedvideo", AdLoadScript{false, 1});
    }

    // Runs the real initialiser and takes the one adapter of each kind out of the module it
    // returns. The size checks come before the indexing, so an initialiser that returned nothing
    // fails here instead of reading past the end of an empty list.
    void Start(bool consent = true) {
        auto made = initializer.Initialize(&networks, consent);
        ASSERT_EQ(made->RewardedWrappers().size(), 1u);
        ASSERT_EQ(made->InterstitialWrappers().size(), 1u);
        rewarded = made->RewardedWrappers()[0];
        interstitial = made->InterstitialWrappers()[0];
    }

    // The SDK's own video becomes available after a load with fill.
    void VideoArrives() {
        // Queues one filled load over the standing unfilled one, then lets a whole retry interval
        // pass. The extra 2 s leave room for an unfilled load of 1 s that is still running and for
        // the 0.5 s of the filled one, 1.5 s together.
        IronSourceService::Script().QueueLoad("rewardedvideo", AdLoadScript{true, 0.5});
        Seconds(IronSourceService::REWARDED_RETRY_SECONDS + 2);
    }

    // The initialiser looks for the "supersonic" entry and its "appKey". Tests that need a broken
    // configuration build their own map and leave this one usable.
    kl::AdsConfig::NetworkParametersMap networks = ads_test::Networks({{"supersonic", {{"appKey", "is-app-key-123"}}}});
    kl::IronSourceInitializer initializer;
    std::shared_ptr<kl::IRewardedNetwork> rewarded;
    std::shared_ptr<kl::IInterstitialNetwork> interstitial;
};

TEST_F(IronSourceAdapters, TheSdkStartsOnceWithTheConsentFirstAndTheKeyStaysOutOfReleaseLogs) {
    // The release flag must be set before the first Initialize, since the checks at the end are
    // about what the start logged and which SDK calls it made.
    engine::Application::SetDebugBuild(false);
    // A first configuration without the network (or its key) does not keep IronSource off.
    auto none = initializer.Initialize(nullptr, true);
    EXPECT_TRUE(none->RewardedWrappers().empty());
    EXPECT_TRUE(log.Contains("No config for this network."));
    // An entry without the key takes another way out than a missing configuration: the wrappers
    // are empty in both cases, but the log text differs.
    auto noKey = ads_test::Networks({{"supersonic", {{"other", 1}}}});
    EXPECT_TRUE(initializer.Initialize(&noKey, true)->RewardedWrappers().empty());
    EXPECT_TRUE(log.Contains("No appKey defined for this network."));

    Start(false);
    // A reset builds the module again, with a new initialiser.
    kl::IronSourceInitializer afterReset;
    auto again = afterReset.Initialize(&networks, true);
    // The shared pointers themselves are compared, so the second initialiser has to hand out the
    // very same adapters. New ones would not know the locations and listeners that the first ones
    // hold.
    EXPECT_EQ(again->RewardedWrappers()[0], rewarded);
    EXPECT_EQ(again->InterstitialWrappers()[0], interstitial);

    auto& calls = IronSourceService::CallLog();
    // Four Initialize calls on two initialisers have run by now, and a single one of them reached
    // the SDK's init.
    EXPECT_EQ(calls.Count("init"), 1u);
    EXPECT_EQ(calls.Last("init")->Argument("adUnits"), "rewardedvideo,interstitial");
    // The consent of the moment reaches the SDK before it starts, and every later answer follows.
    std::vector<std::string> order;
    // Keeps the two kinds of call whose relative order matters. The init call has no consent
    // argument, so it appears as plain "init", while a consent call carries its value, as in
    // "setConsentfalse".
    for (const auto& call : calls.Calls())
        if (call.call == "setConsent" || call.call == "init") order.push_back(call.call + call.Argument("consent").value_or(""));
    // In order: the null configuration and the one without a key each pass on true, Start(false)
    // passes on false and then starts the SDK, and the initialiser made after the reset passes on
    // true. Consent is therefore sent even when the network turns out to be unusable.
    EXPECT_EQ(order, (std::vector<std::string>{"setConsenttrue", "setConsenttrue", "setConsentfalse", "init", "setConsenttrue"}));
    initializer.OnConsentChanged(false);
    EXPECT_EQ(calls.Last("setConsent")->Argument("consent"), "false");

    // One event receiver must exist however many initialisers ran, because a second would be
    // another listener to the same SDK callbacks.
    EXPECT_EQ(engine::FindObjectsOfType<sdk::ironsource::IronSourceEvents>(true).size(), 1u);
    // The integration check and the advertiser id belong to debug builds, so neither call may
    // appear after a release start.
    EXPECT_EQ(calls.Count("validateIntegration"), 0u);
    EXPECT_EQ(calls.Count("getAdvertiserId"), 0u);
    EXPECT_FALSE(log.Contains("is-app-key-123"));
    EXPECT_TRUE(log.Contains("Initializing IronSource Rewarded Videos"));
}

TEST_F(IronSourceAdapters, ADebugBuildValidatesTheIntegrationAndNamesTheKeyButNeverTheAdvertiserId) {
    // Set before Start, because the initialiser decides at the start whether to validate and
    // whether to print the key.
    engine::Application::SetDebugBuild(true);
    Start();
    EXPECT_EQ(IronSourceService::CallLog().Count("validateIntegration"), 1u);
    EXPECT_TRUE(log.Contains("with appKey is-app-key-123"));
    EXPECT_FALSE(log.Contains(IronSourceService::ADVERTISER_ID));
    // The flag is static and outlives the fixture, so it is put back for the tests that follow in
    // the same process.
    engine::Application::SetDebugBuild(false);
}

TEST_F(IronSourceAdapters, PauseAndResumeReachTheSdk) {
    Start();
    // A frame runs after each injected change, so the pause is handled before the resume is
    // injected and the two arrive as separate calls in that order.
    h.InjectPause(true);
    h.Step();
    h.InjectPause(false);
    h.Step();
    auto calls = IronSourceService::CallLog().Calls("onApplicationPause");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Argument("paused"), "true");
    EXPECT_EQ(calls[1].Argument("paused"), "false");
}

TEST_F(IronSourceAdapters, TwoLocationsShareOneInterstitialLoadAndTheReadyAnswerReachesBoth) {
    Start();
    events.Watch(*interstitial);
    // The second location joins the load already under way: it gets the same promise, and the SDK
    // sees one load request.
    auto first = interstitial->PrepareAd(pack);
    auto second = interstitial->PrepareAd(album);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(IronSourceService::CallLog().Count("loadInterstitial"), 1u);
    // Never inside the call.
    EXPECT_EQ(OutcomeOf(first), "pending");
    Seconds(1.2);
    EXPECT_EQ(OutcomeOf(first), "resolved");
    // One load gives two "available" events, one for each location that asked, although the
    // promise is shared.
    EXPECT_EQ(events.events.size(), 2u);
    EXPECT_EQ(interstitial->GetAffectedLocations(pack), (std::unordered_set<kl::AdLocation>{pack, album}));
}

TEST_F(IronSourceAdapters, ALocationToldOfTheReadyInterstitialHearsWhenAnotherShowUsesItUp) {
    Start();
    interstitial->PrepareAd(pack);
    Seconds(1.2);
    events.Watch(*interstitial);
    // Ready at once: resolved inside the call, and remembered all the same.
    EXPECT_EQ(OutcomeOf(interstitial->PrepareAd(defaultScreen)), "resolved");
    EXPECT_EQ(events.Take(), "available defaultScreen");

    // The show names one location but consumes the single advert, so defaultScreen, told of it
    // above, is affected too. The album is not in the set because it did not ask in this test.
    auto shown = interstitial->ShowAd(pack);
    auto affected = interstitial->GetAffectedLocations(pack);
    EXPECT_EQ(affected, (std::unordered_set<kl::AdLocation>{pack, defaultScreen}));
    Seconds(0.2);
    EXPECT_NE(sdk::adverts::AdPlaceholder::Current(), nullptr);
    // The placement passed to the SDK is the location given to ShowAd, not the one that asked
    // last.
    EXPECT_EQ(IronSourceService::CallLog().Last("showInterstitial")->Argument("placement"), "HomeScreen~Pack");
    // The affected set is read while the show settles, before the close empties it.
    std::unordered_set<kl::AdLocation> readWhileSettling;
    // The handler is attached before time moves on, so it runs while the promise settles. A caller
    // that needs the affected set has to read it there: after the close the set is empty, as the
    // check below shows.
    shown.Then([&] { readWhileSettling = interstitial->GetAffectedLocations(pack); }).Done();
    Seconds(5.2);
    EXPECT_EQ(OutcomeOf(shown), "resolved");
    EXPECT_EQ(readWhileSettling, affected);
    EXPECT_TRUE(interstitial->GetAffectedLocations(pack).empty());
    const std::string raised = events.Take();
    // The two "unavailable" events are searched for separately because their order is not part of
    // the contract, whereas the sequence from opened to closed is matched as one string.
    EXPECT_NE(raised.find("unavailable HomeScreen~Pack"), std::string::npos);
    EXPECT_NE(raised.find("unavailable defaultScreen"), std::string::npos);
    EXPECT_NE(raised.find("opened, started, ended HomeScreen~Pack, closed HomeScreen~Pack"), std::string::npos);
}

TEST_F(IronSourceAdapters, InterstitialFailuresRejectWithTheSdksCode) {
    Start();
    // The load failure event is not on the interstitial interface, so the test goes through the
    // concrete adapter to subscribe to it.
    auto* adapter = dynamic_cast<kl::InterstitialIronSourceWrapper*>(interstitial.get());
    std::vector<std::string> loadFailed;
    auto sub = adapter->AdLoadFailed().Subscribe(
        [&](kl::INetwork&, const kl::AdEventArgs& e) { loadFailed.push_back(e.Location().Name()); });
    events.Watch(*interstitial);

    // A load without fill: every waiting location hears it, none is told "available".
    IronSourceService::Script().QueueLoad("interstitial", AdLoadScript{false, 1, 1158, "No fill"});
    auto load = interstitial->PrepareAd(pack);
    interstitial->PrepareAd(album);
    Seconds(1.2);
    // The rejection text carries the code and message of the script, 1158 and "No fill", behind
    // the event's name.
    EXPECT_EQ(OutcomeOf(load), "rejected: AdLoadFailedEvent 1158 No fill");
    EXPECT_EQ(loadFailed.size(), 2u);
    EXPECT_EQ(events.Take(), "");
    // A failed load also forgets the waiting locations, so they must ask again before a later
    // advert concerns them.
    EXPECT_TRUE(interstitial->GetAffectedLocations(pack).empty());

    EXPECT_EQ(OutcomeOf(interstitial->ShowAd(pack)), "rejected: Can't show ad because there is no ad available.");

    // A show the SDK cannot play: the close comes before the rejection, with the SDK's code.
    interstitial->PrepareAd(pack);
    Seconds(1.2);
    AdShowScript fail;
    fail.outcome = AdShowScript::Outcome::Fail;
    fail.errorCode = 520;
    fail.error = "Show failed: no fill";
    IronSourceService::Script().QueueShow("interstitial", fail);
    // Drops the "available" event of the load just finished, so that the text compared at the end
    // holds the events of the show alone.
    events.Take();
    auto shown = interstitial->ShowAd(pack);
    std::string closedBeforeRejection;
    // The joined events are copied inside the handler, at the moment of rejection. Reading them
    // after the wait could not tell a close raised before the rejection from one raised after it.
    shown.Catch([&](const std::exception_ptr& error) {
        closedBeforeRejection = events.Joined();
        try {
            std::rethrow_exception(error);
        } catch (const kl::AdNetworkException& e) {
            EXPECT_EQ(e.ErrorCode(), "520");
            EXPECT_STREQ(e.what(), "Show failed: no fill");
        }
    });
    // The refusal covers the adapter and not just the location: the album is turned away while the
    // pack's show is still unsettled, and that first show goes on to its own result.
    EXPECT_EQ(OutcomeOf(interstitial->ShowAd(album)), "rejected: Can't show ad because there is an ad already showing.");
    Seconds(0.2);
    EXPECT_TRUE(shown.IsRejected());
    // A show that fails has no "opened" or "started", yet it still closes, so listeners waiting
    // for the close are released.
    EXPECT_EQ(closedBeforeRejection, "unavailable HomeScreen~Pack, closed HomeScreen~Pack");
}

TEST_F(IronSourceAdapters, TheRewardedVideoLoadsByItselfAndReachesEveryLocationThatAsked) {
    Start();
    events.Watch(*rewarded);
    // The promise is refused because a caller cannot start a load here, but the location is
    // remembered all the same, which is why it hears of the video below.
    for (const auto& location : {pack, defaultScreen})
        EXPECT_EQ(OutcomeOf(rewarded->PrepareAd(location)), "rejected: This is an auto-load network.");
    VideoArrives();
    // The order of the two events is left open, so their joined length is compared: it is the same
    // for either order.
    EXPECT_EQ(events.Take().size(), std::string("available HomeScreen~Pack, available defaultScreen").size());
    EXPECT_EQ(OutcomeOf(rewarded->PrepareAd(album)), "resolved");
    EXPECT_EQ(events.Take(), "available AlbumScreen|HomeScreen");
    // A show uses the one video up for every location told of it.
    EXPECT_EQ(rewarded->GetAffectedLocations(pack).size(), 3u);
}

// One row of the reward and close table: how the scripted video ends, whether the reward follows
// the close, the seconds between the two, and the events expected after the start.
struct JoinCase {
    const char* name;
    AdShowScript::Outcome outcome;
    bool rewardAfterClose;
    double gap;
    const char* expected;  // after "opened, started"
};

class IronSourceRewardJoin : public IronSourceAdapters, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(IronSourceRewardJoin, TheShowEndsAtTheCloseAndALateRewardWithinTheGraceIsStillTheShows) {
    const JoinCase& c = GetParam();
    Start();
    VideoArrives();
    AdShowScript show;
    show.outcome = c.outcome;
    show.rewardAfterClose = c.rewardAfterClose;
    show.rewardGap = c.gap;
    IronSourceService::Script().QueueShow("rewardedvideo", show);
    events.Watch(*rewarded);
    auto shown = rewarded->ShowAd(pack);
    EXPECT_EQ(OutcomeOf(rewarded->ShowAd(pack)), "rejected: Can't show ad because there is an ad already showing.");
    // Ten seconds cover the video and the longest gap in the table, 3 s, so a reward that comes
    // too late has arrived and been ignored before the events are compared.
    Seconds(10);
    EXPECT_EQ(OutcomeOf(shown), "resolved");
    EXPECT_EQ(events.Joined(), std::string("unavailable HomeScreen~Pack, opened, started, ") + c.expected);
    // The next video is accepted once it has loaded.
    VideoArrives();
    // A pending show means that the adapter took it. Had the earlier show left its state behind,
    // this one would be refused as already showing.
    EXPECT_EQ(OutcomeOf(rewarded->ShowAd(pack)), "pending");
}

// The rows enclose the grace period: a reward 1.5 s after the close still counts, and one 3 s
// after it is dropped. A video closed early gives neither "ended" nor "rewarded". The row's name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Orders, IronSourceRewardJoin,
                         ::testing::Values(JoinCase{"RewardThenClose", AdShowScript::Outcome::Watch, false, 0.1,
                                                    "ended HomeScreen~Pack, rewarded HomeScreen~Pack, closed HomeScreen~Pack"},
                                           JoinCase{"CloseThenRewardWithinGrace", AdShowScript::Outcome::Watch, true, 1.5,
                                                    "ended HomeScreen~Pack, closed HomeScreen~Pack, rewarded HomeScreen~Pack"},
                                           JoinCase{"RewardLongAfterClose", AdShowScript::Outcome::Watch, true, 3,
                                                    "ended HomeScreen~Pack, closed HomeScreen~Pack"},
                                           JoinCase{"ClosedEarly", AdShowScript::Outcome::CloseEarly, false, 0,
                                                    "closed HomeScreen~Pack"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IronSourceAdapters, ARewardedShowFailureRejectsWithTheCodeAndFreesTheAdapter) {
    Start();
    VideoArrives();
    AdShowScript fail;
    fail.outcome = AdShowScript::Outcome::Fail;
    fail.errorCode = 524;
    fail.error = "Show Fail - Placement capped";
    IronSourceService::Script().QueueShow("rewardedvideo", fail);
    // The failure is scripted for one show, and the second ShowAd below runs without it.
    auto shown = rewarded->ShowAd(pack);
    Seconds(0.2);
    EXPECT_EQ(OutcomeOf(shown), "rejected: Show Fail - Placement capped");
    // The video is still there: the next show is taken.
    EXPECT_EQ(OutcomeOf(rewarded->ShowAd(pack)), "pending");
}

}  // namespace
