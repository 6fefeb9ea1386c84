// The advertising SDK stand-ins' shared pieces: the delayed end-of-frame callbacks they answer
// with, the script of the network behind them, and the full-screen placeholder advert.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Text.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/adverts/AdPlaceholder.h"
#include "platform/sdk/adverts/AdScript.h"

namespace {

using sdk::adverts::AdPlaceholder;
using sdk::adverts::AdScript;
using sdk::adverts::AdShowScript;

// Finds an object of the advert now on screen by name, inactive ones included, and returns the
// first match. The result is null if no advert is showing or the name is missing, so the tests
// that use it directly need the advert to be open.
engine::GameObject* Child(const char* name) {
    engine::GameObject* root = AdPlaceholder::Current();
    if (root == nullptr) return nullptr;
    for (auto* t : root->GetComponentsInChildren<engine::Transform>(true))
        if (t->gameObject()->name() == name) return t->gameObject();
    return nullptr;
}

TEST(AdvertStandIns, DelayedCallbacksRunAtTheEndOfTheFirstFrameTheirTimeHasComeInDueOrder) {
    engine::testing::HeadlessEngine h;
    h.Step();
    std::vector<std::string> ran;
    // Posted in reverse order of their due times, so running them in posting order would fail.
    // With frames of 0.1 seconds the first runs "now", the second reaches 0.2 and runs "early",
    // and three more reach 0.5 for "late".
    sdk::SdkCallbacks::PostAfter(0.5, [&] { ran.push_back("late"); });
    sdk::SdkCallbacks::PostAfter(0.2, [&] { ran.push_back("early"); });
    sdk::SdkCallbacks::PostAfter(0, [&] { ran.push_back("now"); });
    // Even a delay of 0 waits for the end of a frame and never runs inside PostAfter.
    EXPECT_TRUE(ran.empty());
    h.Step(1, 0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
    h.Step(1, 0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early"}));
    h.Step(3, 0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early", "late"}));
    EXPECT_EQ(sdk::SdkCallbacks::PendingCount(), 0u);
}

TEST(AdvertStandIns, TheScriptAnswersQueuedThenOwnThenDefaultThenBuiltInValues) {
    AdScript script;
    // P1 has an entry of its own, P2 has one that is no object and so falls back to the default,
    // and P3 has none at all.
    script.Configure(nlohmann::json::parse(R"({
        "default": {"load": {"fill": false, "seconds": 3, "errorCode": 7, "error": "none"},
                    "show": {"outcome": "closeEarly", "closeAfter": 2, "click": true}},
        "P1": {"load": {"fill": true, "seconds": -4}, "show": {"outcome": "fail", "errorCode": 9, "error": "broke"}},
        "P2": "not an entry"
    })"));
    script.QueueLoad("P1", {true, 0.5});
    // A queued answer is used once. The next call falls through to P1's own entry, where -4 is
    // refused and the built-in 1 applies, not the default entry's 3.
    EXPECT_EQ(script.NextLoad("P1").seconds, 0.5);
    // A negative time keeps the built-in one.
    EXPECT_EQ(script.NextLoad("P1").seconds, 1);
    const auto other = script.NextLoad("P2");
    EXPECT_FALSE(other.fill);
    EXPECT_EQ(other.errorCode, 7);
    EXPECT_EQ(script.NextShow("P1").outcome, AdShowScript::Outcome::Fail);
    const auto show = script.NextShow("P3");
    EXPECT_EQ(show.outcome, AdShowScript::Outcome::CloseEarly);
    EXPECT_TRUE(show.click);
    // Configuring replaces everything set before. An array holds no entries, so P1 no longer fails
    // and the built-in answers return: the load fills and the show is watched.
    script.Configure(nlohmann::json::array());
    EXPECT_TRUE(script.NextLoad("P1").fill);
    EXPECT_EQ(script.NextShow("P1").outcome, AdShowScript::Outcome::Watch);
}

TEST(AdvertStandIns, ThePlaceholderCountsDownInUnscaledTimeAndWaitsForThePlayersClose) {
    engine::testing::HeadlessEngine h;
    engine::testing::PointerDriver pointer(h);
    h.Step();
    // A scale of 0 stops scaled time, as in a paused game, so the countdown can only advance if it
    // uses real frame time. The scale is global and is set back at the end of the test.
    engine::Time::SetTimeScale(0);
    AdShowScript script;
    // With this outcome the advert never closes on its own; it waits for the close button even
    // after the countdown.
    script.outcome = AdShowScript::Outcome::Player;
    script.seconds = 3;
    int completed = 0;
    int clicked = 0;
    std::vector<bool> closed;
    ASSERT_TRUE(AdPlaceholder::Show("Test network", true, script,
                                    {[&] { ++clicked; }, [&] { ++completed; }, [&](bool full) { closed.push_back(full); }}));
    // Only one advert can be open. A second Show is refused and leaves the first one in place.
    EXPECT_FALSE(AdPlaceholder::Show("Another", false, script, {}));
    // Two frames of half a second take the countdown from 3 to 2. The six frames further down add
    // 3 seconds, more than the 2 that remain, yet completion is still reported only once.
    h.Step(2, 0.5);
    EXPECT_EQ(Child(AdPlaceholder::COUNTDOWN_LABEL)->GetComponent<engine::Text>()->text(), "2");
    pointer.Tap(engine::testing::ScreenPointOf(Child(AdPlaceholder::LEARN_MORE_BUTTON)));
    h.Step(6, 0.5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(Child(AdPlaceholder::COUNTDOWN_LABEL)->GetComponent<engine::Text>()->text(), "Reward earned");
    // Completion and closing are separate callbacks: the reward is earned here, but the advert
    // stays open until the player taps close.
    EXPECT_TRUE(closed.empty());
    pointer.Tap(engine::testing::ScreenPointOf(Child(AdPlaceholder::CLOSE_BUTTON)));
    h.Step();
    EXPECT_EQ(closed, (std::vector<bool>{true}));
    EXPECT_FALSE(AdPlaceholder::IsShowing());
    engine::Time::SetTimeScale(1);
}

TEST(AdvertStandIns, AScriptedOutcomeClosesByItselfAndAClosedEarlyAdvertIsNotComplete) {
    engine::testing::HeadlessEngine h;
    h.Step();
    struct Case {
        AdShowScript::Outcome outcome;
        double seconds;
        // What the close callback should receive: true if the advert ran its full 3 seconds, false
        // if it closed after 1.
        bool full;
    } cases[] = {{AdShowScript::Outcome::Watch, 3.2, true}, {AdShowScript::Outcome::CloseEarly, 1.2, false}};
    for (const auto& c : cases) {
        AdShowScript script;
        script.outcome = c.outcome;
        script.seconds = 3;
        script.closeAfter = 1;
        std::vector<bool> closed;
        ASSERT_TRUE(
            AdPlaceholder::Show("Test network", false, script, {nullptr, nullptr, [&](bool full) { closed.push_back(full); }}));
        // The cast drops any fraction, so 1.2 / 0.1 can give 11 frames instead of 12. Both
        // durations leave room for that: 1.1 seconds is still past the early close at 1.
        h.Step(static_cast<int>(c.seconds / 0.1), 0.1);
        EXPECT_EQ(closed, (std::vector<bool>{c.full}));
        h.Step();
        // The advert must be gone before the next case, because Show refuses while one is open.
        EXPECT_EQ(AdPlaceholder::Current(), nullptr);
    }
}

}  // namespace
