#pragma once
// A range of floats (the audio configuration's pitch and volume ranges).

#include "platform/engine/Vector.h"

namespace kl {

struct FloatRange {
    FloatRange() = default;
    FloatRange(float min, float max) : Min(min), Max(max) {}
    // x is Min, y is Max.
    FloatRange(engine::Vector2 v) : Min(v.x), Max(v.y) {}    // NOLINT
    operator engine::Vector2() const { return {Min, Max}; }  // NOLINT

    float Min = 0;
    float Max = 0;

    bool operator==(const FloatRange&) const = default;
};

}  // namespace kl
