/*
 * Checks a state machine driven by named transitions, a cyclic clock and a ring buffer of fixed
 * capacity. The machine logs its callbacks, which makes their order visible. The clock takes the
 * moment to evaluate as an argument, so a fixed start and offsets from it replace any real
 * waiting. The buffer is read both by range-for and through intervals, including while it changes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "frame/ArgumentException.h"
#include "frame/CircularBuffer.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLClockInfo.h"
#include "frame/KLStateMachine.h"
#include "platform/engine/Log.h"

using namespace std::chrono_literals;

namespace {

// The states exist only after Initialize has run; before that the machine has no current state.
class DoorMachine : public kl::KLStateMachine {
public:
    std::vector<std::string> calls;
    void Initialize() override {
        states["closed"].OnStart = [this] { calls.push_back("closed+"); };
        states["closed"].OnStop = [this] { calls.push_back("closed-"); };
        // One target is a real state, one names a state that does not exist and one is empty, so
        // each outcome of a transition has a trigger.
        states["closed"].transitions = {{"open", "opened"}, {"break", "nowhere"}, {"idle", ""}};
        states["opened"].OnStart = [this] { calls.push_back("opened+"); };
        // no OnStop: leaving must still work
        states["opened"].transitions = {{"close", "closed"}};
        // Sets the first state without running its OnStart: the logs expected below hold no
        // leading "closed+".
        SetCurrentState("closed");
    }
};

}  // namespace

TEST(KLStateMachine, TransitionsCallStopThenStartAndSkipMissingCallbacks) {
    DoorMachine m;
    m.Initialize();
    m.TransitionState("open");
    EXPECT_TRUE(m.IsCurrentState("opened"));
    m.TransitionState("close");
    // Leaving "opened" adds no entry because it has no OnStop, yet "closed+" still follows.
    EXPECT_EQ(m.calls, (std::vector<std::string>{"closed-", "opened+", "closed+"}));
}

TEST(KLStateMachine, UnknownTransitionsAndTargetsLeaveTheMachineUntouched) {
    engine::LogCapture capture;
    DoorMachine m;
    m.Initialize();
    m.TransitionState("fly");
    m.TransitionState("idle");
    m.TransitionState("break");  // a target that is not a state
    // Not even "closed-" was logged, so the target must be looked up before the current state is
    // stopped.
    EXPECT_TRUE(m.calls.empty());
    EXPECT_TRUE(m.IsCurrentState("closed"));
    EXPECT_TRUE(capture.Contains("[DoorMachine] Transition break leads to unknown state nowhere"));
    EXPECT_FALSE(m.IsCurrentState("nowhere"));

    // Never initialized, so the transition starts from a null current state.
    DoorMachine empty;
    empty.TransitionState("open");
    EXPECT_EQ(empty.CurrentState(), nullptr);
}

TEST(KLClockInfo, ValuesFollowTheCycleAfterTheEnd) {
    auto start = kl::DateTime::FromUtc(std::chrono::system_clock::time_point(1'700'000'000s));
    kl::KLClockInfo clock("free_pack", start, start + 60s);
    EXPECT_EQ(clock.RemainingTime(start), kl::TimeSpan(60s));
    EXPECT_DOUBLE_EQ(clock.Progress(start), 0.0);
    EXPECT_DOUBLE_EQ(clock.RemainingCycleTimeInSeconds(start + 15s), 45.0);

    // At 90 s of a 60 s cycle, the plain values run on: 60 - 90 = -30 s remaining and 90 / 60 =
    // 1.5 progress. The cycle values wrap: 90 mod 60 = 30 s elapsed and 60 - 30 = 30 s left.
    auto later = start + 90s;
    EXPECT_EQ(clock.RemainingTime(later), kl::TimeSpan(-30s));
    EXPECT_DOUBLE_EQ(clock.Progress(later), 1.5);
    EXPECT_DOUBLE_EQ(clock.ElapsedCycleTimeInSeconds(later), 30.0);
    EXPECT_DOUBLE_EQ(clock.RemainingCycleTimeInSeconds(later), 30.0);
    // The exact end already counts as the start of the next cycle, so 60 wraps to 0.
    EXPECT_DOUBLE_EQ(clock.ElapsedCycleTimeInSeconds(start + 60s), 0.0);
}

TEST(KLClockInfo, DegenerateCyclesAreRefused) {
    auto start = kl::DateTime::FromUtc(std::chrono::system_clock::time_point(1'700'000'000s));
    // A cycle of zero length would leave progress and wrapping to divide by zero.
    EXPECT_THROW(kl::KLClockInfo("a", start, start), kl::ArgumentException);
    EXPECT_THROW(kl::KLClockInfo("a", start, start - 1s), kl::ArgumentException);
}

TEST(CircularBuffer, KeepsTheNewestOldestFirst) {
    kl::CircularBuffer<std::string> two(3);
    two.Add("a");
    two.Add("b");
    EXPECT_EQ(two.Count(), 2);
    // The end index is exclusive: 0 to 2 yields positions 0 and 1.
    EXPECT_EQ(two.GetInterval(0, 2).ToVector(), (std::vector<std::string>{"a", "b"}));

    kl::CircularBuffer<std::string> full(3);
    // Four adds into three slots: "d" takes the slot of "a", so the oldest element, position 0, is
    // now "b".
    for (const char* s : {"a", "b", "c", "d"}) full.Add(s);
    EXPECT_EQ(full.Count(), 3);
    std::vector<std::string> all;
    for (const auto& s : full) all.push_back(s);
    EXPECT_EQ(all, (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(full.GetInterval(1, 3).ToVector(), (std::vector<std::string>{"c", "d"}));
    EXPECT_TRUE(full.GetInterval(2, 2).ToVector().empty());
}

TEST(CircularBuffer, ArgumentChecks) {
    kl::CircularBuffer<int> b(3);
    for (int i = 0; i < 4; ++i) b.Add(i);
    // Returns the name of the offending parameter, or the message when the exception names none,
    // as with an end before the start.
    auto paramOf = [](auto call) {
        try {
            call();
        } catch (const kl::ArgumentException& e) {
            return e.ParamName().empty() ? e.Message() : e.ParamName();
        }
        return std::string("no failure");
    };
    // Four adds leave a count of 3, so an end of 4 is out of range.
    EXPECT_EQ(paramOf([&] { b.GetInterval(0, 4); }), "end");
    EXPECT_EQ(paramOf([&] { b.GetInterval(-1, 1); }), "start");
    EXPECT_EQ(paramOf([&] { b.GetInterval(2, 1); }), "end must have greater index than start");
    EXPECT_EQ(paramOf([] { kl::CircularBuffer<int>(0); }), "capacity");
    EXPECT_THROW(kl::CircularBuffer<int>(-2), kl::ArgumentOutOfRangeException);
}

TEST(CircularBuffer, WalksAreLazy) {
    kl::CircularBuffer<int> b(3);
    b.Add(1);
    b.Add(2);
    // Holds positions in the buffer, not copied elements, so later adds show through.
    auto interval = b.GetInterval(0, 2);
    b.Add(3);
    b.Add(4);  // overwrites 1: positions 0 and 1 now hold 2 and 3
    EXPECT_EQ(interval.ToVector(), (std::vector<int>{2, 3}));
    EXPECT_EQ(interval.ToVector(), (std::vector<int>{2, 3}));

    kl::CircularBuffer<int> growing(5);
    growing.Add(1);
    std::vector<int> seen;
    // Seeing 1 adds 2, seeing 2 adds 3, and 3 adds nothing, which ends the walk. Three elements
    // stay within the capacity of 5, so nothing is overwritten on the way.
    for (int v : growing) {
        seen.push_back(v);
        if (v < 3) growing.Add(v + 1);  // the walk sees adds at its next step
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}
