/*
 * Converts between instants, calendar fields and one stored count of wall-clock ticks since 1970.
 * FromLocal adds the local offset on the way in, the getters split the count into a day and a time
 * of day, and ToUniversalTimePoint takes the offset off again. Since the count is already
 * wall-clock time, the field getters need neither the kind nor the offset.
 */
#include "frame/DateTime.h"

namespace kl {
namespace {

using std::chrono::days;
using std::chrono::floor;

// Floors rather than truncates, so times before 1970 fall on the right day: one tick before the
// epoch is 1969-12-31, where truncation would give 1970-01-01.
std::chrono::year_month_day CivilDate(Ticks wall) {
    return std::chrono::year_month_day{std::chrono::sys_days{floor<days>(wall)}};
}

// Never negative, because the day is floored: a wall count of -1 gives 863,999,999,999 ticks, read
// as 23:59:59 and 9,999,999 ticks.
Ticks TimeOfDay(Ticks wall) { return wall - floor<days>(wall); }

}  // namespace

DateTime DateTime::FromUtc(Clock::time_point utc) {
    return DateTime(std::chrono::duration_cast<Ticks>(utc.time_since_epoch()), DateTimeKind::Utc, std::chrono::minutes{0});
}

DateTime DateTime::FromLocal(Clock::time_point utc, std::chrono::minutes utcOffset) {
    return DateTime(std::chrono::duration_cast<Ticks>(utc.time_since_epoch()) + utcOffset, DateTimeKind::Local, utcOffset);
}

DateTime DateTime::FromFields(int year, int month, int day, int hour, int minute, int second, int64_t fractionTicks,
                              DateTimeKind kind, std::chrono::minutes utcOffset) {
    std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                    std::chrono::day{static_cast<unsigned>(day)}};
    // The parts are summed without range checks, so an hour of 24 carries into the next day.
    Ticks wall = std::chrono::sys_days{ymd}.time_since_epoch() + std::chrono::hours{hour} + std::chrono::minutes{minute} +
                 std::chrono::seconds{second} + Ticks{fractionTicks};
    // Only local values keep an offset; one passed with another kind is dropped.
    return DateTime(wall, kind, kind == DateTimeKind::Local ? utcOffset : std::chrono::minutes{0});
}

DateTime DateTime::Unspecified(int year, int month, int day, int hour, int minute, int second, int64_t fractionTicks) {
    return FromFields(year, month, day, hour, minute, second, fractionTicks, DateTimeKind::Unspecified);
}

DateTime DateTime::MinValue() { return Unspecified(1, 1, 1); }

int DateTime::Year() const { return static_cast<int>(CivilDate(wall_).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(CivilDate(wall_).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(CivilDate(wall_).day())); }
int DateTime::Hour() const { return static_cast<int>(floor<std::chrono::hours>(TimeOfDay(wall_)).count()); }
int DateTime::Minute() const { return static_cast<int>(floor<std::chrono::minutes>(TimeOfDay(wall_)).count() % 60); }
int DateTime::Second() const { return static_cast<int>(floor<std::chrono::seconds>(TimeOfDay(wall_)).count() % 60); }
int64_t DateTime::FractionTicks() const { return (TimeOfDay(wall_) - floor<std::chrono::seconds>(TimeOfDay(wall_))).count(); }

int DateTime::DayOfWeek() const {
    return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{floor<days>(wall_)}}.c_encoding());
}

DateTime::Clock::time_point DateTime::ToUniversalTimePoint() const {
    // A local 12:00 at an offset of 120 minutes becomes 10:00 UTC.
    Ticks utc = kind_ == DateTimeKind::Local ? wall_ - offset_ : wall_;
    return Clock::time_point{std::chrono::duration_cast<Clock::duration>(utc)};
}

}  // namespace kl
