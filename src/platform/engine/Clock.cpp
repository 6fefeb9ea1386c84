/*
 * Supplies time to the engine, either from the machine or from stored counters that move only when
 * told. Machine monotonic time comes from steady_clock, so a changed device time can't disturb
 * frame deltas. The fake keeps monotonic and wall time as separate nanosecond counts. Each is
 * atomic on its own, so a reader on another thread may see one moved before the other.
 */
#include "platform/engine/Clock.h"

#include <cmath>
#include <ctime>

namespace engine {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// Rounding, not truncating, keeps a step such as 0.1 s at exactly 100000000 ns although 0.1 has no
// exact binary form.
nanoseconds SecondsToNanoseconds(double s) { return nanoseconds(std::llround(s * 1e9)); }

nanoseconds SystemClock::Monotonic() const {
    return std::chrono::duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

system_clock::time_point SystemClock::UtcNow() const { return system_clock::now(); }

seconds SystemClock::LocalUtcOffset(system_clock::time_point utc) const {
    std::time_t t = system_clock::to_time_t(utc);
    std::tm local{};
    // localtime_r fills this local struct, where localtime would share one static buffer between
    // threads.
    localtime_r(&t, &local);
    return seconds(local.tm_gmtoff);
}

system_clock::time_point FakeClock::DefaultStart() {
    // 2024-01-01T12:00:00Z
    return system_clock::time_point(seconds(1704110400));
}

FakeClock::FakeClock() : FakeClock(DefaultStart()) {}

FakeClock::FakeClock(system_clock::time_point utcStart, seconds localOffset)
    : utcNs_(std::chrono::duration_cast<nanoseconds>(utcStart.time_since_epoch()).count()), offsetSeconds_(localOffset.count()) {}

void FakeClock::Advance(nanoseconds step) {
    monotonicNs_.fetch_add(step.count());
    utcNs_.fetch_add(step.count());
}

void FakeClock::Advance(double s) { Advance(SecondsToNanoseconds(s)); }

void FakeClock::AdvanceWall(nanoseconds step) { utcNs_.fetch_add(step.count()); }

void FakeClock::SetUtcNow(system_clock::time_point utc) {
    utcNs_.store(std::chrono::duration_cast<nanoseconds>(utc.time_since_epoch()).count());
}

void FakeClock::SetLocalUtcOffset(seconds offset) { offsetSeconds_.store(offset.count()); }

nanoseconds FakeClock::Monotonic() const { return nanoseconds(monotonicNs_.load()); }

system_clock::time_point FakeClock::UtcNow() const {
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(nanoseconds(utcNs_.load())));
}

seconds FakeClock::LocalUtcOffset(system_clock::time_point) const { return seconds(offsetSeconds_.load()); }

}  // namespace engine
