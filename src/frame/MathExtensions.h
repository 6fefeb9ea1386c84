#pragma once
// Tolerant comparison of floating-point values: equal within a millionth of the larger magnitude,
// or within a few of the smallest single-precision steps near zero.

#include <algorithm>
#include <cmath>
#include <limits>

namespace kl {

class MathExtensions {
public:
    static bool Approximately(double a, double b) {
        constexpr double EPSILON = std::numeric_limits<float>::denorm_min();
        return std::fabs(b - a) < std::max(1e-6 * std::max(std::fabs(a), std::fabs(b)), 8.0 * EPSILON);
    }
    static bool Approximately(float a, float b) {
        constexpr float EPSILON = std::numeric_limits<float>::denorm_min();
        return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8.0f * EPSILON);
    }
};

}  // namespace kl
