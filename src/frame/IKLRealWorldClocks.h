#pragma once
// Named countdowns in wall-clock time that keep running while the application is closed.

#include <memory>
#include <string>

#include "frame/DateTime.h"
#include "frame/KLClockInfo.h"

namespace kl {

class IKLRealWorldClocks {
public:
    virtual ~IKLRealWorldClocks() = default;
    // Replaces a clock of the same id. Throws ArgumentException unless the end is after the start.
    virtual std::shared_ptr<const KLClockInfo> SetClock(const std::string& id, const DateTime& startUtc,
                                                        const DateTime& endUtc) = 0;
    // Starts now and ends after the offset; an offset of 0 or less throws ArgumentException.
    virtual std::shared_ptr<const KLClockInfo> SetClock(const std::string& id, double offsetSeconds) = 0;
    // Null (and a log line) for an unknown id.
    virtual std::shared_ptr<const KLClockInfo> GetClock(const std::string& id) = 0;
    virtual void RemoveClock(const std::string& id) = 0;
};

}  // namespace kl
