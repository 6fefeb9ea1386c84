#pragma once
// One named countdown in wall-clock time (UTC): a start and an end. After the end it keeps
// repeating with the cycle (end - start) as its period. Immutable once made.

#include <string>

#include "frame/DateTime.h"

namespace kl {

class KLClockInfo {
public:
    // Throws ArgumentException unless the end lies after the start: a cycle of 0 or less has no
    // meaningful progress or repetition.
    KLClockInfo(std::string id, DateTime startTime, DateTime endTime);

    const std::string& Id() const { return id_; }
    const DateTime& StartTime() const { return start_; }
    const DateTime& EndTime() const { return end_; }

    // Each value is computed from `nowUtc`, the current UTC time.
    TimeSpan RemainingTime(const DateTime& nowUtc) const;  // negative once run out
    TimeSpan ElapsedTime(const DateTime& nowUtc) const;
    // Not clamped: above 1 after the end.
    double Progress(const DateTime& nowUtc) const;
    double ElapsedCycleTimeInSeconds(const DateTime& nowUtc) const;
    double RemainingCycleTimeInSeconds(const DateTime& nowUtc) const;
    TimeSpan CycleTime() const { return end_ - start_; }

private:
    std::string id_;
    DateTime start_;
    DateTime end_;
};

}  // namespace kl
