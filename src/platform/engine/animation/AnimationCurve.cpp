/*
 * Holds sorted keyframes and computes the value between them. The factories differ only in the
 * keys and the interpolation mode they hand to the constructor, which validates and sorts.
 * Evaluate relies on that order for its binary search.
 */
#include "platform/engine/animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys, CurveInterpolation interpolation)
    : keys_(std::move(keys)), interpolation_(interpolation) {
    // Checked before sorting, because a NaN time would break the ordering that the sort requires.
    for (const Keyframe& k : keys_) {
        if (!std::isfinite(k.time) || !std::isfinite(k.value)) {
            throw std::invalid_argument("AnimationCurve: keyframe time and value must be finite");
        }
    }
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float startTime, float startValue, float endTime, float endValue) {
    return AnimationCurve({{startTime, startValue}, {endTime, endValue}}, CurveInterpolation::Linear);
}

AnimationCurve AnimationCurve::EaseInOut(float startTime, float startValue, float endTime, float endValue) {
    return AnimationCurve({{startTime, startValue}, {endTime, endValue}}, CurveInterpolation::Smooth);
}

AnimationCurve AnimationCurve::Constant(float startTime, float endTime, float value) {
    // Both keys carry the same value; the second one gives the curve its duration.
    return AnimationCurve({{startTime, value}, {endTime, value}}, CurveInterpolation::Constant);
}

AnimationCurve AnimationCurve::Steps(std::vector<Keyframe> keys) {
    return AnimationCurve(std::move(keys), CurveInterpolation::Constant);
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.f;
    if (std::isnan(time)) return keys_.front().value;
    // The first key after `time`; with equal times the later key of a jump wins.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    // Times before the first key take the first value. A time equal to or past the last key ends
    // up in the next check and takes the last value.
    if (next == keys_.begin()) return keys_.front().value;
    if (next == keys_.end()) return keys_.back().value;
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    if (interpolation_ == CurveInterpolation::Constant) return a.value;
    // Here a.time <= time < b.time, so the divisor is positive even where keys share a time. For
    // keys (0, 1) and (0.25, 0) at time 0.1, u is 0.4 and the linear result 0.6.
    float u = (time - a.time) / (b.time - a.time);
    // Remaps u so the slope is zero at both keys: 0.25 becomes 0.0625 * 2.5 = 0.15625, while 0.5
    // stays 0.5.
    if (interpolation_ == CurveInterpolation::Smooth) u = u * u * (3.f - 2.f * u);
    return a.value + (b.value - a.value) * u;
}

}  // namespace engine
