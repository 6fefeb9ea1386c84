/*
 * Checks an awaiter that polls a condition at a fixed interval and lets the awaiting coroutine go
 * on once it holds. Tests step a headless engine frame by frame, and the polling follows that
 * engine's time, so resume times can be compared exactly. The same awaiter also serves engine wait
 * instructions, which are polled until they stop asking to wait.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "frame/ConditionalAwaiter.h"
#include "platform/async/Task.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace {

constexpr double FRAME = 0.05;  // 50 ms frames

// Awaits the awaiter and notes the frame time at which the code went on.
async::Task<void> AwaitAndNote(kl::ConditionalAwaiter awaiter, std::optional<double>& resumedAt) {
    // The awaiter parameter is a copy held in the coroutine frame, but resumedAt is a reference
    // and must outlive the task.
    co_await awaiter;
    resumedAt = engine::Time::time();
}

class CountdownWait : public engine::CustomYieldInstruction {
public:
    explicit CountdownWait(int polls) : left_(polls) {}
    // The count drops before the comparison, so with 3 the polls answer true, true, false.
    bool keepWaiting() override { return --left_ > 0; }

private:
    int left_;
};

}  // namespace

TEST(ConditionalAwaiter, ResumesAtTheFirstCheckAfterTheConditionHolds) {
    engine::testing::HeadlessEngine h;
    h.Step();  // time 0
    int checks = 0;
    auto condition = [&] {
        ++checks;
        // The small allowance absorbs rounding in the summed frame times. The condition turns true
        // at 0.25 s, between two checks, so it is seen only at 0.3 s.
        return engine::Time::time() >= 0.25 - 1e-9;
    };
    std::optional<double> resumedAt;
    auto task = AwaitAndNote(kl::ConditionalAwaiter(condition, 100), resumedAt);
    EXPECT_EQ(checks, 1);  // the first check runs at once
    h.Step(10, FRAME);
    ASSERT_TRUE(resumedAt.has_value());
    EXPECT_NEAR(*resumedAt, 0.30, 1e-6);  // checks at 0, 0.1, 0.2, 0.3
    EXPECT_EQ(checks, 4);
    EXPECT_TRUE(task.IsCompletedSuccessfully());
}

TEST(ConditionalAwaiter, AConditionAlreadyTrueGoesOnAtOnce) {
    engine::testing::HeadlessEngine h;
    h.Step();
    std::optional<double> resumedAt;
    auto task = AwaitAndNote(kl::ConditionalAwaiter([] { return true; }, 100), resumedAt);
    EXPECT_TRUE(resumedAt.has_value());
    EXPECT_TRUE(task.IsCompleted());
}

TEST(ConditionalAwaiter, DoneIsKeptOnceSeen) {
    engine::testing::HeadlessEngine h;
    h.Step();
    bool flag = true;
    kl::ConditionalAwaiter awaiter([&] { return flag; }, 100);
    // The condition was already seen as true during construction; turning it false afterwards must
    // not undo that.
    flag = false;
    EXPECT_TRUE(awaiter.IsCompleted());
    bool ran = false;
    awaiter.OnCompleted([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ConditionalAwaiter, AThrowingCheckReachesTheAwaitingCode) {
    engine::testing::HeadlessEngine h;
    h.Step();
    int calls = 0;
    kl::ConditionalAwaiter awaiter(
        [&]() -> bool {
            // The first check runs in the constructor and returns false, so the throw happens in a
            // later frame, while the coroutine is already waiting.
            if (++calls == 2) throw std::runtime_error("check broke");
            return false;
        },
        100);
    std::string caught;
    // The lambda takes parameters and captures nothing on purpose: the closure is a temporary that
    // is gone once the statement ends, while parameters live on in the coroutine frame.
    auto waiter = [](kl::ConditionalAwaiter a, std::string& out) -> async::Task<void> {
        try {
            co_await a;
        } catch (const std::runtime_error& e) {
            out = e.what();
        }
    }(awaiter, caught);
    bool continued = false;
    // The coroutine holds a copy of this awaiter, yet both learn of the one failure, so copies
    // share their state. A continuation runs after a failure too; the exception itself comes out
    // of GetResult.
    awaiter.OnCompleted([&] { continued = true; });
    h.Step(5, FRAME);
    EXPECT_EQ(caught, "check broke");
    EXPECT_TRUE(continued);
    EXPECT_THROW(awaiter.GetResult(), std::runtime_error);
}

TEST(ConditionalAwaiter, WaitInstructionsArePolledUntilTheyStopWaiting) {
    engine::testing::HeadlessEngine h;
    h.Step();
    auto wait = std::make_shared<CountdownWait>(3);
    std::optional<double> resumedAt;
    auto task = AwaitAndNote(kl::WaitInstructionExtension::GetAwaiter(wait), resumedAt);
    h.Step(10, FRAME);
    ASSERT_TRUE(resumedAt.has_value());
    // Three polls at 0, 0.1 and 0.2 s, the last of which ends the wait.
    EXPECT_NEAR(*resumedAt, 0.20, 1e-6);
}
