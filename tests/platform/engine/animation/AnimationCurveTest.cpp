/*
 * Pins down how animation curves are evaluated and how a clip works out its length. Curves are
 * built from keys and sampled at single times, including times outside the keys and a time that is
 * not a number. Clips then combine curves, events and an explicit length, and bad input to either
 * type must throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/engine/animation/AnimationClip.h"
#include "platform/engine/animation/AnimationCurve.h"

using engine::AnimationClip;
using engine::AnimationCurve;
using engine::CurveInterpolation;
using engine::Keyframe;

TEST(AnimationCurve, EvaluatesBetweenAroundAndOnItsKeys) {
    const AnimationCurve linear({{1.f, 10.f}, {0.f, 0.f}, {2.f, 0.f}});  // given out of order
    const AnimationCurve steps = AnimationCurve::Steps({{0.f, 1.f}, {0.5f, 0.f}, {1.f, 1.f}});
    const AnimationCurve smooth = AnimationCurve::EaseInOut(0.f, 0.f, 1.f, 1.f);
    const AnimationCurve jump({{0.f, 0.f}, {1.f, 1.f}, {1.f, 5.f}, {2.f, 5.f}});
    // The smooth row follows 3t^2 - 2t^3: at 0.1 that is 0.03 - 0.002 = 0.028. The jump curve has
    // two keys at time 1, so it climbs towards the first and reads the second from time 1 on.
    struct Case {
        const char* what;
        const AnimationCurve& curve;
        float time;
        float expected;
    } cases[] = {
        {"before the first key", linear, -3.f, 0.f},
        {"on a key", linear, 1.f, 10.f},
        {"between keys", linear, 0.25f, 2.5f},
        {"falling segment", linear, 1.5f, 5.f},
        {"after the last key", linear, 9.f, 0.f},
        {"step holds the earlier key", steps, 0.49f, 1.f},
        {"step changes on its key", steps, 0.5f, 0.f},
        {"smooth is slow at the ends", smooth, 0.1f, 0.028f},
        {"smooth is symmetric", smooth, 0.5f, 0.5f},
        {"a jump takes the later key on its time", jump, 1.f, 5.f},
        {"a jump approaches the earlier key", jump, 0.99f, 0.99f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-4) << c.what;
    EXPECT_EQ(AnimationCurve().Evaluate(1.f), 0.f);
    EXPECT_EQ(linear.duration(), 2.f);
    // An empty curve and a NaN time both read as 0, so no NaN can reach an animated property this
    // way.
    EXPECT_EQ(linear.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0.f);
}

TEST(AnimationCurve, RefusesKeysThatAreNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_THROW(AnimationCurve({{nan, 0.f}}), std::invalid_argument);
    EXPECT_THROW(AnimationCurve({{0.f, inf}}), std::invalid_argument);
}

TEST(AnimationClip, LastsItsExplicitLengthOrUntilItsLastKeyOrEvent) {
    AnimationClip clip("Fade");
    EXPECT_EQ(clip.length(), 0.f);
    clip.SetCurve("", engine::AnimatedProperty::Alpha, AnimationCurve::Linear(0, 0, 0.5f, 1));
    EXPECT_EQ(clip.length(), 0.5f);
    clip.AddEvent(0.75f, "Done");
    EXPECT_EQ(clip.length(), 0.75f);
    // An explicit length wins even when it is shorter than the content: 0.25 here, although the
    // event sits at 0.75.
    clip.SetLength(0.25f);
    EXPECT_EQ(clip.length(), 0.25f);
    // Replacing a curve keeps one binding per target and property.
    clip.SetCurve("", engine::AnimatedProperty::Alpha, AnimationCurve::Linear(0, 1, 0.5f, 0));
    EXPECT_EQ(clip.bindings().size(), 1u);
    // A negative length, an unnamed event and a negative event time are refused when the clip is
    // built, before any animator plays it.
    EXPECT_THROW(clip.SetLength(-1.f), std::invalid_argument);
    EXPECT_THROW(clip.AddEvent(0.1f, ""), std::invalid_argument);
    EXPECT_THROW(clip.AddEvent(-0.1f, "Early"), std::invalid_argument);
}
