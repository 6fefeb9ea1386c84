#pragma once
// The one clock the engine reads: a monotonic clock for frame times and durations, and the
// wall clock (UTC and the local offset). Tests hand the engine a FakeClock; wall time may then
// jump without monotonic time moving. Both clocks are safe to read from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace engine {

class IClock {
public:
    virtual ~IClock() = default;
    // Never goes back; only differences mean anything.
    virtual std::chrono::nanoseconds Monotonic() const = 0;
    virtual std::chrono::system_clock::time_point UtcNow() const = 0;
    // Local time minus UTC at that instant (daylight saving included).
    virtual std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point utc) const = 0;
};

// The machine's clocks; the local offset follows the TZ setting.
class SystemClock final : public IClock {
public:
    std::chrono::nanoseconds Monotonic() const override;
    std::chrono::system_clock::time_point UtcNow() const override;
    std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point utc) const override;
};

// A clock that moves only when told. Starts at monotonic 0 and at 2024-01-01 12:00:00 UTC with
// a local offset of 0, unless given others.
class FakeClock final : public IClock {
public:
    FakeClock();
    explicit FakeClock(std::chrono::system_clock::time_point utcStart,
                       std::chrono::seconds localOffset = std::chrono::seconds(0));

    // Moves monotonic and wall time together.
    void Advance(std::chrono::nanoseconds step);
    void Advance(double seconds);
    // Moves only the wall clock (a user changing the device time, a time zone trip...).
    void AdvanceWall(std::chrono::nanoseconds step);
    void SetUtcNow(std::chrono::system_clock::time_point utc);
    void SetLocalUtcOffset(std::chrono::seconds offset);

    std::chrono::nanoseconds Monotonic() const override;
    std::chrono::system_clock::time_point UtcNow() const override;
    std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point utc) const override;

    static std::chrono::system_clock::time_point DefaultStart();

private:
    std::atomic<std::int64_t> monotonicNs_{0};
    std::atomic<std::int64_t> utcNs_;
    std::atomic<std::int64_t> offsetSeconds_;
};

// Seconds as a whole number of nanoseconds (rounded), so that fixed steps add up exactly.
std::chrono::nanoseconds SecondsToNanoseconds(double seconds);

}  // namespace engine
