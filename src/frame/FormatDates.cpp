/*
 * Writes date-times as invariant text. FormatDate chooses by the length of the format: an empty
 * one means 'G', a single character goes to StandardDate, and anything longer is a pattern for
 * CustomDate. StandardDate holds no layout code of its own; it maps each letter to a pattern,
 * converts to UTC where the form calls for it, and hands over to CustomDate, which does the
 * writing.
 */
#include <array>
#include <chrono>
#include <string>

#include "frame/FormatArg.h"
#include "frame/FormatParts.h"

namespace kl {
namespace {

using formatting::BadSpecifier;
using formatting::CopyLiteral;
using formatting::Fraction;
using formatting::Padded;
using formatting::RunLength;

// Indexed directly by DayOfWeek(), so the order must match its values, with Sunday at 0. The
// three-letter forms are cut from these names.
constexpr std::array<const char*, 7> DAY_NAMES = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Indexed by Month() - 1, as months count from 1.
constexpr std::array<const char*, 12> MONTH_NAMES = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};

// The sign is taken off before the division so that hours and minutes both come out positive: -90
// with minutes and width 2 gives "-01:30". Without minutes the remainder is dropped, so 330 gives
// "+05". Zero is written with a plus.
std::string OffsetText(std::chrono::minutes offset, bool withMinutes, int hourWidth) {
    int64_t total = offset.count();
    std::string out = total < 0 ? "-" : "+";
    total = total < 0 ? -total : total;
    out += Padded(total / 60, hourWidth);
    if (withMinutes) out += ":" + Padded(total % 60, 2);
    return out;
}

// Walks the pattern run by run: a repeated letter is one field, and the length of the run picks
// its form. Each case must move i forward, or the loop would not end.
std::string CustomDate(const DateTime& v, std::string_view f) {
    std::string out;
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        int n = RunLength(f, i);
        switch (c) {
            case 'd':
                if (n == 1)
                    out += std::to_string(v.Day());
                else if (n == 2)
                    out += Padded(v.Day(), 2);
                else if (n == 3)
                    out += std::string(DAY_NAMES[static_cast<size_t>(v.DayOfWeek())]).substr(0, 3);
                else
                    out += DAY_NAMES[static_cast<size_t>(v.DayOfWeek())];
                i += static_cast<size_t>(n);
                break;
            case 'M':
                if (n == 1)
                    out += std::to_string(v.Month());
                else if (n == 2)
                    out += Padded(v.Month(), 2);
                else if (n == 3)
                    out += std::string(MONTH_NAMES[static_cast<size_t>(v.Month() - 1)]).substr(0, 3);
                else
                    out += MONTH_NAMES[static_cast<size_t>(v.Month() - 1)];
                i += static_cast<size_t>(n);
                break;
            case 'y':
                // One or two letters keep the last two digits of the year: 2005 gives "5" for "y"
                // and "05" for "yy". Longer runs write the whole year, padded to the run's length.
                if (n <= 2)
                    out += Padded(v.Year() % 100, n);
                else
                    out += Padded(v.Year(), n);
                i += static_cast<size_t>(n);
                break;
            case 'h': {
                // On the 12-hour clock both 0 and 12 are written as 12, and 13 becomes 1.
                int h = v.Hour() % 12;
                out += Padded(h == 0 ? 12 : h, n >= 2 ? 2 : 1);
                i += static_cast<size_t>(n);
                break;
            }
            case 'H':
                out += Padded(v.Hour(), n >= 2 ? 2 : 1);
                i += static_cast<size_t>(n);
                break;
            case 'm':
                out += Padded(v.Minute(), n >= 2 ? 2 : 1);
                i += static_cast<size_t>(n);
                break;
            case 's':
                out += Padded(v.Second(), n >= 2 ? 2 : 1);
                i += static_cast<size_t>(n);
                break;
            case 'f':
            case 'F':
                // Fraction has seven digits to give, so a longer run is refused rather than cut
                // short.
                if (n > 7) BadSpecifier();
                out += Fraction(v.FractionTicks(), n, c == 'F');
                // "F" drops a point written just before an empty fraction
                if (c == 'F' && Fraction(v.FractionTicks(), n, true).empty() && !out.empty() && out.back() == '.') out.pop_back();
                i += static_cast<size_t>(n);
                break;
            case 't': {
                std::string designator = v.Hour() < 12 ? "AM" : "PM";
                out += n == 1 ? designator.substr(0, 1) : designator;
                i += static_cast<size_t>(n);
                break;
            }
            case 'K':
                // A date-time that is neither Utc nor Local gets no suffix at all.
                if (v.Kind() == DateTimeKind::Utc)
                    out += "Z";
                else if (v.Kind() == DateTimeKind::Local)
                    out += OffsetText(v.UtcOffset(), true, 2);
                i += static_cast<size_t>(n);
                break;
            case 'z':
                if (n == 1)
                    out += OffsetText(v.UtcOffset(), false, 1);
                else if (n == 2)
                    out += OffsetText(v.UtcOffset(), false, 2);
                else
                    out += OffsetText(v.UtcOffset(), true, 2);
                i += static_cast<size_t>(n);
                break;
            case '\'':
            case '"':
            case '\\':
                // CopyLiteral returns the index after the literal, so the run length n is not used
                // here.
                i = CopyLiteral(f, i, out);
                break;
            case '%':
                // The percent sign writes nothing. It makes a one-letter pattern two characters
                // long, so "%d" reaches this function and gives the day, while "d" alone is the
                // standard short date.
                ++i;
                break;
            default:
                out.push_back(c);
                ++i;
                break;
        }
    }
    return out;
}

// Case matters for some letters: 'd' is the short date and 'D' the long one, while 'm' and 'M' are
// the same.
std::string StandardDate(const DateTime& v, char kind) {
    switch (kind) {
        case 'd':
            return CustomDate(v, "MM/dd/yyyy");
        case 'D':
            return CustomDate(v, "dddd, dd MMMM yyyy");
        case 'f':
            return CustomDate(v, "dddd, dd MMMM yyyy HH:mm");
        case 'F':
            return CustomDate(v, "dddd, dd MMMM yyyy HH:mm:ss");
        case 'g':
            return CustomDate(v, "MM/dd/yyyy HH:mm");
        case 'G':
            return CustomDate(v, "MM/dd/yyyy HH:mm:ss");
        case 'm':
        case 'M':
            return CustomDate(v, "MMMM dd");
        case 'o':
        case 'O':
            return CustomDate(v, "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK");
        case 'r':
        case 'R': {
            // The text ends in a literal GMT, so the time must be in UTC first. The quotes in the
            // pattern keep the M of GMT from being read as a month.
            DateTime utc = DateTime::FromUtc(v.ToUniversalTimePoint());
            return CustomDate(utc, "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'");
        }
        case 's':
            return CustomDate(v, "yyyy'-'MM'-'dd'T'HH':'mm':'ss");
        case 't':
            return CustomDate(v, "HH:mm");
        case 'T':
            return CustomDate(v, "HH:mm:ss");
        case 'u': {
            // The literal Z at the end marks UTC, hence the conversion; the 's' form above has no
            // such mark and writes the value's own time.
            DateTime utc = DateTime::FromUtc(v.ToUniversalTimePoint());
            return CustomDate(utc, "yyyy'-'MM'-'dd HH':'mm':'ss'Z'");
        }
        case 'U': {
            DateTime utc = DateTime::FromUtc(v.ToUniversalTimePoint());
            return CustomDate(utc, "dddd, dd MMMM yyyy HH:mm:ss");
        }
        case 'y':
        case 'Y':
            return CustomDate(v, "yyyy MMMM");
        default:
            BadSpecifier();
    }
}

}  // namespace

namespace invariant {

std::string FormatDate(const DateTime& value, std::string_view format) {
    if (format.empty()) return StandardDate(value, 'G');
    if (format.size() == 1) return StandardDate(value, format[0]);
    return CustomDate(value, format);
}

}  // namespace invariant
}  // namespace kl
