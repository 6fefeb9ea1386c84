// The Vungle stand-in: one start per process, playable answers at the end of a later frame,
// a play without an advert that only logs, and event lists that a reset empties.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/sdk/vungle/Vungle.h"

namespace {

using sdk::vungle::Vungle;
using sdk::vungle::VungleService;

// Follows placements through start, load and play on the headless engine, with the load time set
// from JSON. Three static events write into one list, so a single comparison at the end checks the
// texts, their order and the absence of anything else. The second test checks that a process reset
// drops the subscribers of those events.
TEST(VungleStandIn, APlacementBecomesPlayableAfterItsLoadAndAPlayWithoutAnAdvertOnlyLogs) {
    engine::testing::HeadlessEngine h;
    VungleService::Configure(nlohmann::json::parse(R"({"PACK": {"load": {"fill": true, "seconds": 1}}})"));
    std::vector<std::string> seen;
    auto playable = Vungle::adPlayableEvent().Subscribe(
        [&](const std::string& id, bool ok) { seen.push_back(id + (ok ? " playable" : " not playable")); });
    auto logged = Vungle::onLogEvent().Subscribe([&](const std::string& text) { seen.push_back(text); });
    auto finished = Vungle::onAdFinishedEvent().Subscribe(
        [&](const std::string& id, const sdk::vungle::AdFinishedEventArgs&) { seen.push_back(id + " finished"); });
    Vungle::init("app");
    // The second start is harmless and shows up as another log line.
    Vungle::init("app");
    Vungle::loadAd("PACK");
    EXPECT_FALSE(Vungle::isAdvertAvailable("PACK"));
    // Twelve steps of 0.1 pass the load time of 1.
    h.Step(12, 0.1);
    EXPECT_TRUE(Vungle::isAdvertAvailable("PACK"));
    // Never loaded, so the play ends in a log line and no finished event follows.
    Vungle::playAd("OTHER");
    h.Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"init: the SDK is initialized", "init: the SDK is already initialized",
                                              "PACK playable", "playAd: OTHER has no advert that can play now"}));
}

TEST(VungleStandIn, AResetLeavesNoSubscriberOnTheSdksEvents) {
    Vungle::onAdFinishedEvent().Subscribe([](const std::string&, const sdk::vungle::AdFinishedEventArgs&) {});
    base::ResetProcessState();
    EXPECT_FALSE(Vungle::onAdFinishedEvent().HasSubscribers());
}

}  // namespace
