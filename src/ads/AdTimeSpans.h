#pragma once
// Configuration times (seconds, hours) as time spans, and back to milliseconds. Rounded to the
// nearest whole millisecond, halves away from zero; out-of-range and non-finite values saturate
// instead of overflowing.

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/DateTime.h"

namespace kl {

inline TimeSpan MillisecondsToTimeSpan(double milliseconds) {
    constexpr double LIMIT = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 10'000);
    if (std::isnan(milliseconds)) return TimeSpan(0);
    double rounded = std::round(milliseconds);
    if (rounded >= LIMIT) rounded = LIMIT;
    if (rounded <= -LIMIT) rounded = -LIMIT;
    return TimeSpan(static_cast<std::int64_t>(rounded) * 10'000);
}
inline TimeSpan SecondsToTimeSpan(double seconds) { return MillisecondsToTimeSpan(seconds * 1000.0); }
inline TimeSpan HoursToTimeSpan(double hours) { return MillisecondsToTimeSpan(hours * 3'600'000.0); }

// With the fraction of a millisecond.
inline double TotalMilliseconds(TimeSpan span) { return static_cast<double>(span.count()) / 10'000.0; }

}  // namespace kl
