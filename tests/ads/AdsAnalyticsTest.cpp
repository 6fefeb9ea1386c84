// The ads analytics events: names, parameter order and forms, the network place and the
// criterion flags.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "ads/AdNetworkException.h"
#include "ads/AdsAnalytics.h"
#include "ads/AdsTestSupport.h"
#include "frame/ArgumentException.h"
#include "platform/engine/Log.h"

namespace {

using kl::AdLocation;
using kl::KLAdType;
using Keys = std::vector<std::string>;

// The events go to a recording hub, which the tests read back. The hub is declared before the
// analytics object because members are built in that order and the constructor needs it.
class AdsAnalyticsEvents : public ::testing::Test {
protected:
    std::shared_ptr<ads_test::RecordingAnalytics> hub = std::make_shared<ads_test::RecordingAnalytics>();
    kl::AdsAnalytics analytics{hub};
    // The two locations differ on purpose, so an event that swapped the requested place and the
    // one actually used would show up in its values.
    const AdLocation game{"HomeScreen~Pack"};
    const AdLocation actual = AdLocation::Default();
    engine::LogCapture log;
};

// Compares the complete key list of each event, so an added, missing or moved parameter fails the
// test. The values are checked in the tests below.
TEST_F(AdsAnalyticsEvents, EveryEventHasItsNameAndKeyOrder) {
    // The call is stored as a function so that it logs only when the loop reaches it, just before
    // its event is read back.
    struct Case {
        std::function<void()> call;
        const char* name;
        Keys keys;
    };
    // The criteria stand outside the table because the lambdas capture them by reference and pass
    // their addresses. They have to live until the loop has run.
    kl::ShowCriteriaResults shown{{kl::ShowCriterionType::GameCriteria, true}};
    kl::LoadCriteriaResults loaded{{kl::LoadCriterionType::Cap, false}};
    // Optional parameters are left out when they have no value: without an error the configuration
    // event has no error_msg, and LogAdImpression without a request id has no kcache_request_id.
    // With one, that key goes before kadnetwork_order, which is why the event is listed twice.
    const std::vector<Case> cases{
        {[&] { analytics.LogGetAdsConfig(std::chrono::milliseconds(5), "id", "success", std::nullopt); },
         "kl_ads_config",
         {"download_time", "json_identifier", "json_source"}},
        {[&] { analytics.LogAdLoadRequest(actual, "vungle", KLAdType::Rewarded, 0, "r1"); },
         "kl_ads_request",
         {"kcache_request_id", "kadnetwork", "kadtype", "kadlocation", "kadnetwork_order"}},
        {[&] { analytics.LogAdPreLoadStarted(actual, KLAdType::Rewarded, "r1"); },
         "kl_ads_cache_started",
         {"kcache_request_id", "kadtype", "kadlocation"}},
        {[&] {
             analytics.LogAdLoadCompleted(actual, "vungle", KLAdType::Rewarded, true, std::chrono::milliseconds(750), "r1", 0,
                                          false);
         },
         "kl_ads_cache_completed",
         {"kadlocation", "kadnetwork", "kadtype", "kcache_completed", "kcache_request_id", "aborted", "kadnetwork_order",
          "kcache_load_time"}},
        {[&] { analytics.LogAdImpressionAvailable(game, actual, "vungle", 0, 1, 2, 3, KLAdType::Rewarded, "i1"); },
         "kl_ads_impression_available",
         {"game_location", "kadlocation", "kadnetwork", "kadsession_order", "kadsession_loc_order", "kaduser_order", "kadtype",
          "kimpression_id", "kadnetwork_order"}},
        {[&] { analytics.LogAdLostImpression(game, actual, KLAdType::Interstitial, "i1"); },
         "kl_ads_lost_impression",
         {"game_location", "kadlocation", "kadtype", "kimpression_id"}},
        {[&] { analytics.LogAdImpressionDenied(game, actual, KLAdType::Interstitial, true, &shown, "i1"); },
         "kl_ads_impression_denied",
         {"game_location", "kadlocation", "kadtype", "ad_available", "kimpression_id", "game_criteria"}},
        {[&] { analytics.LogAdLoadDenied(actual, KLAdType::Rewarded, false, &loaded, "r1"); },
         "kl_ads_cache_denied",
         {"kadlocation", "kadtype", "ad_available", "kcache_request_id", "cap"}},
        {[&] { analytics.LogAdImpressionRequested(game, actual, KLAdType::Rewarded, "i1"); },
         "kl_ads_impression_requested",
         {"kadlocation", "kadtype", "kimpression_id", "game_location"}},
        {[&] {
             // The failure is handed over as an exception pointer, and the event carries it under
             // network_error_code as its last key.
             analytics.LogAdImpressionNetworkError(game, actual, KLAdType::Rewarded, "vungle", 1,
                                                   std::make_exception_ptr(kl::AdNetworkException("42")), "i1");
         },
         "kl_ads_network_error",
         {"game_location", "kadlocation", "kadtype", "kadnetwork", "kimpression_id", "kadnetwork_order", "network_error_code"}},
        {[&] { analytics.LogAdImpression(game, actual, "vungle", 0, 1, 2, KLAdType::Rewarded, 3, "i1", std::nullopt); },
         "kl_ads_impression",
         {"kadlocation", "game_location", "kadnetwork", "kadsession_loc_order", "kadsession_order", "kadtype", "kaduser_order",
          "kimpression_id", "kadnetwork_order"}},
        {[&] { analytics.LogAdImpression(game, actual, "vungle", 0, 1, 2, KLAdType::Rewarded, 3, "i1", "r1"); },
         "kl_ads_impression",
         {"kadlocation", "game_location", "kadnetwork", "kadsession_loc_order", "kadsession_order", "kadtype", "kaduser_order",
          "kimpression_id", "kcache_request_id", "kadnetwork_order"}},
        {[&] { analytics.LogAdImpressionClicked(game, actual, 0, KLAdType::Interstitial, "supersonic", "i1"); },
         "kl_ads_impression_clicked",
         {"game_location", "kadlocation", "kadtype", "kadnetwork", "kimpression_id", "kadnetwork_order"}},
        {[&] { analytics.LogAdImpressionCompleted(game, actual, "supersonic", KLAdType::Interstitial, true, 0, "i1"); },
         "kl_ads_impression_completed",
         {"game_location", "kadlocation", "kadnetwork", "complete", "kimpression_id", "kadtype", "kadnetwork_order"}},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(hub->Last().name, c.name);
        EXPECT_EQ(hub->Last().Keys(), c.keys) << c.name;
    }
    // One event for each case. Reading only the last event would not reveal a call that logged
    // twice.
    EXPECT_EQ(hub->events.size(), cases.size());
    EXPECT_FALSE(log.HasErrors());
}

// Checks how values become text: flags turn into "1" and "0", durations into milliseconds, and
// absent values into a word.
TEST_F(AdsAnalyticsEvents, ValuesTakeTheirForms) {
    // 1500 microseconds are logged as "1.5", so the fraction of a millisecond survives. The
    // identifier has no value and is written as "null", while the error text now gets its own key.
    analytics.LogGetAdsConfig(std::chrono::microseconds(1500), std::nullopt, "fail", "connection_error");
    EXPECT_EQ(hub->Last().Value("json_identifier"), "null");
    EXPECT_EQ(hub->Last().Value("download_time"), "1.5");
    EXPECT_EQ(hub->Last().Value("error_msg"), "connection_error");

    // An absent load time keeps its key and reads "missing", unlike the optional keys that are
    // dropped. The network index 2 is logged as place 3, and a rewarded advert uses the type text
    // of the configuration, "incentivizedInterstitial".
    analytics.LogAdLoadCompleted(actual, "vungle", KLAdType::Rewarded, false, std::nullopt, "r1", 2, true);
    EXPECT_EQ(hub->Last().Value("kcache_load_time"), "missing");
    EXPECT_EQ(hub->Last().Value("kcache_completed"), "0");
    EXPECT_EQ(hub->Last().Value("aborted"), "1");
    EXPECT_EQ(hub->Last().Value("kadnetwork_order"), "3");
    EXPECT_EQ(hub->Last().Value("kadtype"), "incentivizedInterstitial");
    EXPECT_EQ(hub->Last().Value("kadlocation"), "defaultScreen");

    // The three counters are given different numbers, 4, 5 and 6, so that exchanging two of them
    // in the event would be noticed.
    analytics.LogAdImpressionAvailable(game, actual, "vungle", 0, 4, 5, 6, KLAdType::Banner, "i1");
    EXPECT_EQ(hub->Last().Value("game_location"), "HomeScreen~Pack");
    EXPECT_EQ(hub->Last().Value("kadsession_order"), "4");
    EXPECT_EQ(hub->Last().Value("kadsession_loc_order"), "5");
    EXPECT_EQ(hub->Last().Value("kaduser_order"), "6");
    EXPECT_EQ(hub->Last().Value("kadtype"), "banner");
}

TEST_F(AdsAnalyticsEvents, TheNetworkPlaceIsOneBased) {
    analytics.LogAdLoadRequest(actual, "dummy", KLAdType::Interstitial, 0, "r");
    EXPECT_EQ(hub->Last().Value("kadnetwork_order"), "1");
    // Checked before the second call, to show that the ordinary first index, 0, raises no
    // complaint.
    EXPECT_FALSE(log.HasErrors());
    // The index -1 becomes place 0, which no network can have. The event is still sent, and the
    // log names both the parameter and the event.
    analytics.LogAdLoadRequest(actual, "dummy", KLAdType::Interstitial, -1, "r");
    EXPECT_EQ(hub->Last().Value("kadnetwork_order"), "0");
    EXPECT_TRUE(
        log.Contains("[AdsAnalytics] Parameter kadnetwork_order is 1 based. However, in kl_ads_request we are logging with 0."));
}

// The code is the exception's first argument, not its message. An empty code and a failure of
// another kind both fall back to "-666", whereas no failure at all gives "missing", so the two
// situations stay apart in the data.
TEST_F(AdsAnalyticsEvents, TheNetworkErrorCodeComesFromTheNetworksFailure) {
    struct Case {
        std::exception_ptr failure;
        const char* code;
    };
    for (const Case& c : {Case{std::make_exception_ptr(kl::AdNetworkException("509", "no fill")), "509"},
                          Case{std::make_exception_ptr(kl::AdNetworkException("")), "-666"},
                          Case{std::make_exception_ptr(std::runtime_error("broke")), "-666"}, Case{nullptr, "missing"}}) {
        analytics.LogAdImpressionNetworkError(game, actual, KLAdType::Interstitial, "supersonic", 0, c.failure, "i");
        EXPECT_EQ(hub->Last().Value("network_error_code"), c.code);
    }
    // An exception made from a code alone has an empty message. The comparison with a std::string
    // compares the text, not the pointers.
    EXPECT_EQ(kl::AdNetworkException("7").what(), std::string());
}

// The flags appear in the order in which the criteria stand in the results, after the event's
// fixed keys.
TEST_F(AdsAnalyticsEvents, CriterionFlagsFollowTheEvaluationOrder) {
    // The last entry is a number cast to the enum that has no parameter name. It must be left out
    // of the event and reported in the log, without harming the three flags before it.
    kl::ShowCriteriaResults results{{kl::ShowCriterionType::TimeToFirstAd, true},
                                    {kl::ShowCriterionType::CutOffInSeconds, true},
                                    {kl::ShowCriterionType::Cap, false},
                                    {static_cast<kl::ShowCriterionType>(9), true}};
    analytics.LogAdImpressionDenied(game, actual, KLAdType::Interstitial, true, &results, "i");
    const auto& keys = hub->Last().Keys();
    // The first five keys are the fixed ones, from game_location to kimpression_id, so the slice
    // holds only the criterion flags.
    EXPECT_EQ(Keys(keys.begin() + 5, keys.end()), (Keys{"time_to_first_ad", "cut_off", "cap"}));
    EXPECT_EQ(hub->Last().Value("cap"), "0");
    EXPECT_EQ(hub->Last().Value("cut_off"), "1");
    EXPECT_TRUE(
        log.Contains("[AdsAnalytics] [kl_ads_impression_denied]: AdsAnalytics is missing an analytic parameter for 9! Criterion "
                     "result was True"));

    // A null pointer stands for no criteria: the event is still logged, with its four fixed keys
    // and no flags.
    analytics.LogAdLoadDenied(actual, KLAdType::Rewarded, true, nullptr, "r");
    EXPECT_EQ(hub->Last().Keys(), (Keys{"kadlocation", "kadtype", "ad_available", "kcache_request_id"}));
}

// This stands outside the fixture, which would already build a working analytics object. The
// constructor itself must refuse the null hub and name the parameter.
TEST(AdsAnalyticsSetUp, TheHubIsRequired) {
    EXPECT_EQ(ads_test::ParamNameOf([] { kl::AdsAnalytics analytics(nullptr); }), "analytics");
}

}  // namespace
