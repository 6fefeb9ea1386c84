// The Vungle adapter over the SDK stand-in: consent before the start, the start once per
// process with only the newest adapter listening, loads pending per placement, shared
// placements, and shows that are refused or ended rather than left hanging.

#include <gtest/gtest.h>

#include <memory>

#include "ads/AdapterTestSupport.h"
#include "ads/RewardedVungleWrapper.h"
#include "ads/VungleInitializer.h"
#include "platform/engine/Application.h"
#include "platform/sdk/vungle/Vungle.h"

namespace {

using ads_test::OutcomeOf;
using sdk::adverts::AdLoadScript;
using sdk::adverts::AdShowScript;
using sdk::vungle::VungleService;

class VungleAdapter : public ads_test::AdapterFixture {
protected:
    void SetUp() override { VungleService::Configure(nlohmann::json::object()); }

    // Makes the adapter and watches it in one step, so the shared event list covers it from its
    // first load. The result is null unless exactly one rewarded adapter was made.
    std::shared_ptr<kl::IRewardedNetwork> Start(bool consent = true) {
        auto made = initializer.Initialize(&networks, consent);
        if (made->RewardedWrappers().size() != 1u) return nullptr;
        events.Watch(*made->RewardedWrappers()[0]);
        return made->RewardedWrappers()[0];
    }

    // Two locations, defaultScreen and Shop, name the placement SHARED, while HomeScreen~Pack has
    // PACK for itself. The tests of shared loads and of mismatched finishes rely on this split.
    kl::AdsConfig::NetworkParametersMap networks = ads_test::Networks(
        {{"vungle",
          {{"appId", "vungle-app-1"},
           {"incentivizedInterstitialIds", {{"HomeScreen~Pack", "PACK"}, {"defaultScreen", "SHARED"}, {"Shop", "SHARED"}}}}}});
    kl::VungleInitializer initializer;
    const kl::AdLocation shop{"Shop"};
};

class VungleConsent : public VungleAdapter, public ::testing::WithParamInterface<bool> {};

// The second Initialize passes the opposite answer. The first logged call must still carry the
// first answer and come ahead of "init", and the second round must add neither another start nor
// another component.
TEST_P(VungleConsent, TheConsentReachesTheSdkBeforeItsOnlyStart) {
    const bool consent = GetParam();
    initializer.Initialize(&networks, consent);
    initializer.Initialize(&networks, !consent);
    auto calls = VungleService::CallLog().Calls();
    // ASSERT, because the list is indexed below.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].call, "updateConsentStatus");
    EXPECT_EQ(calls[0].Argument("consent"), consent ? "1" : "2");
    EXPECT_EQ(calls[0].Argument("version"), "1.0");
    EXPECT_EQ(calls[1].call, "init");
    EXPECT_EQ(VungleService::CallLog().Count("init"), 1u);
    EXPECT_EQ(engine::FindObjectsOfType<kl::VungleComponent>(true).size(), 1u);
    // This answer is the opposite of what the second Initialize passed, so a call left over from
    // there can't satisfy the check.
    initializer.OnConsentChanged(consent);
    EXPECT_EQ(VungleService::CallLog().Last("updateConsentStatus")->Argument("consent"), consent ? "1" : "2");
}

INSTANTIATE_TEST_SUITE_P(Answers, VungleConsent, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Accepted" : "Denied"); });

// Three incomplete configurations end differently: no app id and no configuration at all both give
// no adapter and a log line, while an app id without placements gives an adapter whose SDK is not
// started.
TEST_F(VungleAdapter, AnEntryWithoutAnAppIdIsLeftOutAndOneWithoutPlacementsHasNoStartedSdk) {
    auto noAppId = ads_test::Networks({{"vungle", {{"incentivizedInterstitialIds", {{"defaultScreen", "P"}}}}}});
    EXPECT_TRUE(initializer.Initialize(&noAppId, true)->RewardedWrappers().empty());
    EXPECT_TRUE(log.Contains("ads json does not contain appId for vungle network"));
    EXPECT_TRUE(initializer.Initialize(nullptr, true)->RewardedWrappers().empty());
    EXPECT_TRUE(log.Contains("No configuration for Vungle Network."));

    auto noIds = ads_test::Networks({{"vungle", {{"appId", "a"}}}});
    auto made = initializer.Initialize(&noIds, true);
    ASSERT_EQ(made->RewardedWrappers().size(), 1u);
    EXPECT_EQ(VungleService::CallLog().Count("init"), 0u);
    // Preparing without a started SDK throws out of the call itself; it does not come back as a
    // rejected promise like a failed load.
    EXPECT_EQ(ads_test::ThrownBy([&] { made->RewardedWrappers()[0]->PrepareAd(defaultScreen); }),
              "Initialize Vungle first to use a placement map.");
    EXPECT_FALSE(log.Contains("vungle-app-1"));
}

TEST_F(VungleAdapter, EachPlacementsAnswerSettlesOnlyItsOwnLoads) {
    auto adapter = Start();
    // PACK fails after 2 s and SHARED succeeds after 1 s. At 1.2 s the two SHARED locations are
    // settled and PACK is still open; at 2.2 s PACK is rejected too. The order of the answers is
    // thus the reverse of the order of the requests.
    VungleService::Script().QueueLoad("PACK", AdLoadScript{false, 2, 0, "No fill"});
    VungleService::Script().QueueLoad("SHARED", AdLoadScript{true, 1});
    auto atPack = adapter->PrepareAd(pack);
    auto atDefault = adapter->PrepareAd(defaultScreen);
    // Another location of the same placement waits for the same load.
    EXPECT_TRUE(adapter->PrepareAd(shop) == atDefault);
    // Three PrepareAd calls lead to two SDK loads, since the one for Shop returned the promise
    // that defaultScreen was already waiting on.
    EXPECT_EQ(VungleService::CallLog().Count("loadAd"), 2u);
    Seconds(1.2);
    EXPECT_EQ(OutcomeOf(atDefault), "resolved");
    EXPECT_EQ(OutcomeOf(atPack), "pending");
    Seconds(1);
    // The caller gets the adapter's own text with the placement name, not the "No fill" of the
    // script.
    EXPECT_EQ(OutcomeOf(atPack), "rejected: Ad not available for placement PACK on Vungle");
    const std::string raised = events.Take();
    EXPECT_NE(raised.find("available defaultScreen"), std::string::npos);
    EXPECT_NE(raised.find("available Shop"), std::string::npos);
    EXPECT_NE(raised.find("unavailable HomeScreen~Pack"), std::string::npos);
    // The result includes the location that was asked about as well as the one it shares the
    // placement with.
    EXPECT_EQ(adapter->GetAffectedLocations(shop), (std::unordered_set<kl::AdLocation>{shop, defaultScreen}));
    // Playable already: answered at once.
    EXPECT_EQ(OutcomeOf(adapter->PrepareAd(shop)), "resolved");
}

struct VungleShowCase {
    const char* name;
    AdShowScript::Outcome outcome;
    bool click;
    // The complete event list from ShowAd to the close, with the load's events already taken out.
    const char* raised;
};

class VungleShow : public VungleAdapter, public ::testing::WithParamInterface<VungleShowCase> {};

TEST_P(VungleShow, TheFinishTellsTheRewardAndTheClickThenCloses) {
    const VungleShowCase& c = GetParam();
    auto adapter = Start();
    adapter->PrepareAd(shop);
    Seconds(1.2);
    // Takes the load's events out of the list, so the comparison at the end starts with the show.
    events.Take();
    AdShowScript show;
    show.outcome = c.outcome;
    show.click = c.click;
    VungleService::Script().QueueShow("SHARED", show);
    auto shown = adapter->ShowAd(shop);
    // Refused although it names a different location: the adapter runs one show at a time,
    // whatever the location.
    EXPECT_EQ(OutcomeOf(adapter->ShowAd(defaultScreen)), "rejected: Can't show ad because there is an ad already showing.");
    Seconds(7);
    EXPECT_EQ(OutcomeOf(shown), "resolved");
    // The events name Shop alone, the location that was shown, although defaultScreen uses the
    // same placement. A click and a reward are told before the close.
    EXPECT_EQ(events.Joined(), c.raised);
}

// Both endings resolve the promise; a show closed early differs by the absence of the reward.
INSTANTIATE_TEST_SUITE_P(Finishes, VungleShow,
                         ::testing::Values(VungleShowCase{"CompletedAndClicked", AdShowScript::Outcome::Watch, true,
                                                          "unavailable Shop, started, clicked, rewarded Shop, closed Shop"},
                                           VungleShowCase{"ClosedEarly", AdShowScript::Outcome::CloseEarly, false,
                                                          "unavailable Shop, started, closed Shop"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VungleAdapter, AShowThatCannotFinishIsRefusedOrEndedAndTheCallerHears) {
    auto adapter = Start();
    // Nothing playable: the SDK would never finish it.
    EXPECT_EQ(OutcomeOf(adapter->ShowAd(pack)), "rejected: Can't show ad because there is no ad available.");
    // The adapter refuses before it calls the SDK, so no play request goes out.
    EXPECT_EQ(VungleService::CallLog().Count("playAd"), 0u);

    // A successful load of PACK comes first, so that the next ShowAd is accepted and leaves an
    // open show for the mismatched finish to hit.
    adapter->PrepareAd(pack);
    Seconds(1.2);
    auto shown = adapter->ShowAd(pack);
    // A finish that names another placement.
    sdk::vungle::Vungle::onAdFinishedEvent().Raise("SHARED", sdk::vungle::AdFinishedEventArgs{false, true});
    EXPECT_TRUE(log.Contains("Finished location HomeScreen~Pack that does not match the placementId SHARED"));
    // The open show is rejected at once instead of waiting for a finish that names PACK.
    EXPECT_EQ(OutcomeOf(shown), "rejected: Finished location HomeScreen~Pack that does not match the placementId SHARED");
    // No show is open any more after that rejection. A finish arriving now is logged against
    // defaultScreen and must not disturb anything else.
    sdk::vungle::Vungle::onAdFinishedEvent().Raise("OTHER", sdk::vungle::AdFinishedEventArgs{});
    EXPECT_TRUE(log.Contains("Finished location defaultScreen that does not match the placementId OTHER"));
    // Neither of the two mismatched finishes may pay a reward.
    EXPECT_EQ(events.Joined().find("rewarded"), std::string::npos);
}

TEST_F(VungleAdapter, AfterAResetOnlyTheNewAdapterHearsTheSdk) {
    auto old = Start();
    ads_test::AdapterEvents oldEvents;
    oldEvents.Watch(*old);
    // Left pending on purpose: the new adapter is made while this load is still open.
    auto loading = old->PrepareAd(pack);
    // A reset builds the module again, with a new initialiser.
    kl::VungleInitializer afterReset;
    // Making the new adapter moves the SDK's events over to it. The old adapter's open load is
    // rejected within this same call, because an answer from the SDK would no longer reach it and
    // its caller would wait without end.
    auto fresh = afterReset.Initialize(&networks, true)->RewardedWrappers().at(0);
    EXPECT_EQ(VungleService::CallLog().Count("init"), 1u);
    EXPECT_EQ(OutcomeOf(loading), "rejected: The Vungle adapter no longer hears the SDK.");
    ads_test::AdapterEvents freshEvents;
    freshEvents.Watch(*fresh);
    // Loads the same placement that the old adapter had asked for, so the SDK's answer would fit
    // both. Only the list of the new adapter may grow.
    auto freshLoading = fresh->PrepareAd(pack);
    Seconds(1.2);
    EXPECT_EQ(oldEvents.Joined(), "");
    EXPECT_EQ(freshEvents.Joined(), "available HomeScreen~Pack");
    EXPECT_EQ(OutcomeOf(freshLoading), "resolved");
}

TEST_F(VungleAdapter, PauseAndResumeReachTheSdkAndADebugBuildTurnsItsLogOn) {
    for (bool debug : {false, true}) {
        engine::Application::SetDebugBuild(debug);
        // Emptied on each pass so that the counts below belong to one round. The second pass
        // starts the adapter again, and pause and resume must still reach the SDK once, not once
        // per start.
        VungleService::CallLog().Clear();
        Start();
        h.InjectPause(true);
        // A frame follows each injected change, so that the pause is handled before the resume is
        // injected.
        h.Step();
        h.InjectPause(false);
        h.Step();
        EXPECT_EQ(VungleService::CallLog().Count("onPause"), 1u);
        EXPECT_EQ(VungleService::CallLog().Count("onResume"), 1u);
        EXPECT_EQ(VungleService::CallLog().Count("setLogEnable"), debug ? 2u : 0u);
    }
    // The debug flag is a static of the application and would otherwise stay set after the test.
    engine::Application::SetDebugBuild(false);
}

}  // namespace
