/*
 * Computes a clock's progress and remaining time from its two fixed ends and the time passed in,
 * so equal inputs give equal results. The cycle values build on the plain elapsed and remaining
 * times.
 */
#include "frame/KLClockInfo.h"

#include <cmath>

#include "frame/ArgumentException.h"

namespace kl {
namespace {

double Seconds(TimeSpan span) { return std::chrono::duration<double>(span).count(); }

}  // namespace

KLClockInfo::KLClockInfo(std::string id, DateTime startTime, DateTime endTime)
    : id_(std::move(id)), start_(startTime), end_(endTime) {
    // Keeps the cycle above zero, which Progress and fmod rely on as their divisor.
    if (!(start_ < end_)) throw ArgumentException("A clock must end after it starts", "endTime");
}

TimeSpan KLClockInfo::RemainingTime(const DateTime& nowUtc) const { return end_ - nowUtc; }

TimeSpan KLClockInfo::ElapsedTime(const DateTime& nowUtc) const { return nowUtc - start_; }

double KLClockInfo::Progress(const DateTime& nowUtc) const { return Seconds(ElapsedTime(nowUtc)) / Seconds(CycleTime()); }

double KLClockInfo::ElapsedCycleTimeInSeconds(const DateTime& nowUtc) const {
    double elapsed = Seconds(ElapsedTime(nowUtc));
    double cycle = Seconds(CycleTime());
    // With a 10 s cycle, 25 s after the start gives 5, and exactly 10 s gives 0. A time before the
    // start stays negative.
    return elapsed < cycle ? elapsed : std::fmod(elapsed, cycle);
}

double KLClockInfo::RemainingCycleTimeInSeconds(const DateTime& nowUtc) const {
    double remaining = Seconds(RemainingTime(nowUtc));
    if (remaining > 0) return remaining;
    // Only reached at or after the end: for a 10 s cycle at 25 s, remaining is -15 and the result
    // is 10 - 5 = 5. Exactly at the end it is a full 10.
    return Seconds(CycleTime()) - ElapsedCycleTimeInSeconds(nowUtc);
}

}  // namespace kl
