#pragma once
// A value over time, given by keyframes. Before the first key the curve holds the first value,
// after the last key the last value; between two keys it interpolates as its mode says.
//
//   auto fade = AnimationCurve::Linear(0.f, 1.f, 0.25f, 0.f);   // 1 -> 0 over a quarter second
//   auto blink = AnimationCurve::Steps({{0.f, 1.f}, {0.5f, 0.f}});
//   float v = fade.Evaluate(0.1f);

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
};

enum class CurveInterpolation {
    Linear,    // straight lines between keys
    Constant,  // holds each key's value until the next key (steps)
    Smooth,    // eases out of and into each key (smoothstep between keys)
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are sorted by time (keys with equal times keep their order: a jump). Throws
    // std::invalid_argument for a time or value that is not finite.
    explicit AnimationCurve(std::vector<Keyframe> keys, CurveInterpolation interpolation = CurveInterpolation::Linear);

    static AnimationCurve Linear(float startTime, float startValue, float endTime, float endValue);
    static AnimationCurve EaseInOut(float startTime, float startValue, float endTime, float endValue);
    static AnimationCurve Constant(float startTime, float endTime, float value);
    static AnimationCurve Steps(std::vector<Keyframe> keys);

    // 0 for a curve without keys.
    float Evaluate(float time) const;

    const std::vector<Keyframe>& keys() const { return keys_; }
    CurveInterpolation interpolation() const { return interpolation_; }
    bool empty() const { return keys_.empty(); }
    // Time of the last key (0 without keys).
    float duration() const { return keys_.empty() ? 0.f : keys_.back().time; }

private:
    std::vector<Keyframe> keys_;
    CurveInterpolation interpolation_ = CurveInterpolation::Linear;
};

}  // namespace engine
