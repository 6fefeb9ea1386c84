#pragma once
// A calendar date and time with its kind (UTC, local or unspecified), in ticks of 100 ns, as the
// framework's texts, stores and analytics write them. Local values carry their offset from UTC.

#include <chrono>
#include <compare>
#include <cstdint>

namespace kl {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
using TimeSpan = Ticks;

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
public:
    using Clock = std::chrono::system_clock;

    DateTime() = default;

    static DateTime FromUtc(Clock::time_point utc);
    // The local wall-clock reading of an instant, given the local offset from UTC at that instant.
    static DateTime FromLocal(Clock::time_point utc, std::chrono::minutes utcOffset);
    // Wall-clock fields with no zone attached.
    static DateTime Unspecified(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                int64_t fractionTicks = 0);
    static DateTime FromFields(int year, int month, int day, int hour, int minute, int second, int64_t fractionTicks,
                               DateTimeKind kind, std::chrono::minutes utcOffset = std::chrono::minutes{0});
    // The smallest value: the first instant of year 1, unspecified.
    static DateTime MinValue();

    DateTimeKind Kind() const { return kind_; }
    std::chrono::minutes UtcOffset() const { return offset_; }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // Ticks into the current second, 0 to 9,999,999.
    int64_t FractionTicks() const;
    // 0 = Sunday.
    int DayOfWeek() const;

    // Wall-clock reading counted from 1970-01-01 00:00 of the same wall clock.
    Ticks WallTicks() const { return wall_; }
    // The instant: local values are moved by their offset; unspecified ones are read as UTC.
    Clock::time_point ToUniversalTimePoint() const;

    DateTime operator+(TimeSpan span) const { return WithWall(wall_ + span); }
    DateTime operator-(TimeSpan span) const { return WithWall(wall_ - span); }
    // Difference of wall-clock readings, as .NET subtracts date-times (kinds are not reconciled).
    TimeSpan operator-(const DateTime& other) const { return wall_ - other.wall_; }
    bool operator==(const DateTime& other) const { return wall_ == other.wall_; }
    auto operator<=>(const DateTime& other) const { return wall_ <=> other.wall_; }

private:
    DateTime(Ticks wall, DateTimeKind kind, std::chrono::minutes offset) : wall_(wall), kind_(kind), offset_(offset) {}
    DateTime WithWall(Ticks wall) const { return DateTime(wall, kind_, offset_); }

    Ticks wall_{0};
    DateTimeKind kind_ = DateTimeKind::Unspecified;
    std::chrono::minutes offset_{0};
};

}  // namespace kl
