/*
 * Converts a DateTime to its stored text and back without using any locale. The writer appends
 * zero-padded fields one after another. The reader trims blanks, then moves one shared position
 * through the text with ReadDigits and Expect, checks the ranges, and builds a DateTime only once
 * the whole text has been consumed. The first mismatch ends the read with nullopt, so no partly
 * read value gets out.
 */
#include "data/StoredDateTime.h"

#include <charconv>

namespace kl {
namespace {

// Pads with zeros on the left up to the width, so 5 at width 2 gives "05"; a longer value is
// written whole, not cut. Callers pass non-negative values, because padding would land in front of
// a minus sign.
void AppendDigits(std::string& out, long long value, int width) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    for (int pad = width - static_cast<int>(result.ptr - buffer); pad > 0; --pad) out.push_back('0');
    out.append(buffer, result.ptr);
}

// Needs exactly count digits and takes no sign or blank. The position and the output change only
// on success.
bool ReadDigits(std::string_view text, std::size_t& pos, int count, int& out) {
    if (pos + static_cast<std::size_t>(count) > text.size()) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    out = value;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : DAYS[m - 1];
}

}  // namespace

std::string DateTimeToStoredText(const DateTime& value) {
    std::string out;
    out.reserve(33);
    AppendDigits(out, value.Year(), 4);
    out.push_back('-');
    AppendDigits(out, value.Month(), 2);
    out.push_back('-');
    AppendDigits(out, value.Day(), 2);
    out.push_back('T');
    AppendDigits(out, value.Hour(), 2);
    out.push_back(':');
    AppendDigits(out, value.Minute(), 2);
    out.push_back(':');
    AppendDigits(out, value.Second(), 2);
    long long fraction = value.FractionTicks();
    if (fraction != 0) {
        // Seven digits is one tick's precision. Each trailing zero dropped narrows the width too,
        // which keeps the leading zeros: 50,000 ticks becomes 5 at width 3, written ".005". The
        // loop ends because the fraction is not zero here.
        int digits = 7;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        out.push_back('.');
        AppendDigits(out, fraction, digits);
    }
    if (value.Kind() == DateTimeKind::Utc) {
        out.push_back('Z');
    } else if (value.Kind() == DateTimeKind::Local) {
        long long minutes = value.UtcOffset().count();
        out.push_back(minutes < 0 ? '-' : '+');
        // The sign is already written, so the division and remainder work on the magnitude: -210
        // minutes gives "-03:30".
        if (minutes < 0) minutes = -minutes;
        AppendDigits(out, minutes / 60, 2);
        out.push_back(':');
        AppendDigits(out, minutes % 60, 2);
    }
    return out;
}

std::optional<DateTime> DateTimeFromStoredText(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, day) || !Expect(text, pos, 'T') || !ReadDigits(text, pos, 2, hour) ||
        !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, minute) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, second)) {
        return std::nullopt;
    }
    // The month is tested before DaysInMonth runs, since that function indexes its table with
    // month - 1.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    long long fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // An eighth digit is refused rather than rounded or dropped.
            if (digits == 7) return std::nullopt;
            fraction = fraction * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        // Scales a short fraction up to ticks: ".5" is read as 5 with one digit, then multiplied
        // six times to 5,000,000.
        for (; digits < 7; ++digits) fraction *= 10;
    }
    DateTimeKind kind = DateTimeKind::Unspecified;
    int offsetMinutes = 0;
    if (pos < text.size()) {
        char sign = text[pos];
        if (sign == 'Z') {
            kind = DateTimeKind::Utc;
            ++pos;
        } else if (sign == '+' || sign == '-') {
            ++pos;
            int oh = 0, om = 0;
            if (!ReadDigits(text, pos, 2, oh) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, om) || oh > 14 || om > 59) {
                return std::nullopt;
            }
            // The sign applies to hours and minutes together, so "-03:30" gives -210, not -150.
            offsetMinutes = (oh * 60 + om) * (sign == '-' ? -1 : 1);
            kind = DateTimeKind::Local;
        } else {
            return std::nullopt;
        }
    }
    // Text left over after a valid form, such as a character following "Z", makes the whole read
    // fail.
    if (pos != text.size()) return std::nullopt;
    return DateTime::FromFields(year, month, day, hour, minute, second, fraction, kind, std::chrono::minutes{offsetMinutes});
}

}  // namespace kl
