// The IronSource stand-in: callbacks only through its receiver object and never inside the call,
// rewarded videos that load by themselves, and process-wide event lists that a reset empties.

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/sdk/ironsource/IronSource.h"

namespace {

using namespace sdk::ironsource;

// Plays load and show cycles on the headless engine, with the times and outcomes set from JSON,
// and records what the static events raise. An answer travels from the agent through the
// IronSourceEvents component on the object named IronSourceObject to the subscribers, so that
// object must exist when the answer falls due. The events belong to the process, not to an engine,
// so the last test checks that a process reset drops their subscribers.
TEST(IronSourceStandIn, AnswersReachOnlyAnExistingReceiverAndNeverInsideTheCall) {
    engine::testing::HeadlessEngine h;
    IronSourceService::Configure(nlohmann::json::parse(R"({"interstitial": {"load": {"fill": true, "seconds": 1}}})"));
    int ready = 0;
    auto sub = IronSourceEvents::onInterstitialAdReadyEvent().Subscribe([&] { ++ready; });
    IronSource::Agent().init("key", {IronSourceAdUnits::INTERSTITIAL});
    // No receiver object: the answer is lost, as the native side's message would be.
    IronSource::Agent().loadInterstitial();
    h.Step(12, 0.1);
    EXPECT_EQ(ready, 0);
    // The load itself succeeded; only the message about it was lost.
    EXPECT_TRUE(IronSource::Agent().isInterstitialReady());

    engine::GameObject::Create("IronSourceObject")->AddComponent<IronSourceEvents>();
    // The advert is already there, so this answer needs one step and not the configured second.
    IronSource::Agent().loadInterstitial();
    EXPECT_EQ(ready, 0);
    h.Step();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(IronSourceService::CallLog().Last("init")->Argument("appKey"), "key");
}

TEST(IronSourceStandIn, RewardedVideosLoadAfterInitAndAgainAfterAShow) {
    engine::testing::HeadlessEngine h;
    IronSourceService::Configure(nlohmann::json::parse(
        R"({"rewardedvideo": {"load": {"fill": true, "seconds": 2}, "show": {"outcome": "watch", "seconds": 1}}})"));
    engine::GameObject::Create("IronSourceObject")->AddComponent<IronSourceEvents>();
    std::vector<bool> availability;
    auto sub = IronSourceEvents::onRewardedVideoAvailabilityChangedEvent().Subscribe([&](bool a) { availability.push_back(a); });
    IronSource::Agent().init("key", {IronSourceAdUnits::REWARDED_VIDEO});
    // Steps to 2.5, past the load time of 2; no load is requested by the test.
    h.Step(25, 0.1);
    EXPECT_EQ(availability, (std::vector<bool>{true}));
    IronSource::Agent().showRewardedVideo("HomeScreen~Pack");
    // The show takes 1 and the load after it 2, so 4 covers both: false when the advert is used,
    // true when the next is ready.
    h.Step(40, 0.1);
    EXPECT_EQ(availability, (std::vector<bool>{true, false, true}));
}

TEST(IronSourceStandIn, AResetLeavesNoSubscriberOnTheSdksEvents) {
    int closed = 0;
    IronSourceEvents::onRewardedVideoAdClosedEvent().Subscribe([&] { ++closed; });
    base::ResetProcessState();
    EXPECT_FALSE(IronSourceEvents::onRewardedVideoAdClosedEvent().HasSubscribers());
}

}  // namespace
