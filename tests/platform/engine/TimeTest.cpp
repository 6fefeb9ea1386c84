/*
 * Checks the engine's static time readings against a headless engine whose clock the tests move by
 * stepping frames or by hand. Frame readings are fixed when a step begins, while the realtime and
 * UTC readings follow the clock between frames. The last test reads the real system clock instead.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using engine::Time;

TEST(Time, FrameTimesComeFromTheClockAndDeltaIsZeroOnTheFirstFrame) {
    engine::testing::HeadlessEngine h;
    EXPECT_EQ(Time::frameCount(), 0);
    // The first step's 0.5 s counts towards no total: time later reads 0.75 from three frames of
    // 0.25, and realtime 1.25 from five.
    h.Step(1, 0.5);
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_EQ(Time::deltaTime(), 0);
    EXPECT_EQ(Time::time(), 0);
    h.Step(3, 0.25);
    EXPECT_EQ(Time::frameCount(), 4);
    EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.25);
    EXPECT_DOUBLE_EQ(Time::time(), 0.75);
    // The scale touches only later frames: 0.75 already passed, plus 0.25 * 2, gives 1.25.
    Time::SetTimeScale(2);
    h.Step(1, 0.25);
    EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.5);
    EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), 0.25);
    EXPECT_DOUBLE_EQ(Time::time(), 1.25);
    EXPECT_DOUBLE_EQ(Time::unscaledTime(), 1.0);
    Time::SetTimeScale(0);
    h.Step(1, 0.25);
    EXPECT_EQ(Time::deltaTime(), 0);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 1.25);
    h.clock().Advance(0.5);  // between frames: the live reading moves, the frame's does not
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 1.75);
    EXPECT_DOUBLE_EQ(Time::unscaledTime(), 1.25);
}

TEST(Time, WallClockMovesOnItsOwnAndKnowsTheLocalOffset) {
    engine::testing::HeadlessEngine::Options options;
    options.localUtcOffset = std::chrono::hours(-3);
    engine::testing::HeadlessEngine h(options);
    h.Step();
    auto start = Time::UtcNow();
    EXPECT_EQ(start, engine::FakeClock::DefaultStart());
    auto mono = Time::Monotonic();
    // Only the wall clock jumps, so intervals have to be measured with the monotonic reading.
    h.clock().AdvanceWall(std::chrono::hours(-30));  // the user turned the device clock back
    EXPECT_EQ(Time::UtcNow(), start - std::chrono::hours(30));
    EXPECT_EQ(Time::Monotonic(), mono);
    EXPECT_EQ(Time::LocalUtcOffset(), std::chrono::hours(-3));
    EXPECT_EQ(Time::LocalNow(), Time::UtcNow() - std::chrono::hours(3));
    h.Step(1, 2.0);
    EXPECT_EQ(Time::UtcNow(), start - std::chrono::hours(30) + std::chrono::seconds(2));
}

TEST(Time, TheSystemClockFollowsTheTimeZoneSetting) {
    engine::testing::HeadlessEngine h;  // sets TZ=UTC
    engine::SystemClock clock;
    EXPECT_EQ(clock.LocalUtcOffset(clock.UtcNow()), std::chrono::seconds(0));
    auto a = clock.Monotonic();
    // Two quick reads may return the same tick, hence less-or-equal.
    EXPECT_LE(a, clock.Monotonic());
}
