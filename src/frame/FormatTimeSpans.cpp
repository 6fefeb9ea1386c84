/*
 * Turns a TimeSpan into invariant text. FormatSpan picks the path by the length of the format:
 * empty means the standard kind 'c', one character names a standard kind, and anything longer is
 * walked as a custom pattern. Both paths start from Split, which breaks the ticks into unsigned
 * parts and a separate sign.
 */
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

// The parts hold magnitudes; the sign is kept only in negative. fraction counts the ticks below
// one second, 0 to 9'999'999.
struct SpanParts {
    bool negative;
    int64_t days, hours, minutes, seconds, fraction;
};

SpanParts Split(TimeSpan span) {
    int64_t t = span.count();
    SpanParts p{};
    p.negative = t < 0;
    // Negating in unsigned arithmetic stays defined for the smallest int64_t, whose magnitude has
    // no signed counterpart. For -15'000'000 ticks this gives 15'000'000, so 1 second and a
    // fraction of 5'000'000.
    uint64_t a = t < 0 ? 0 - static_cast<uint64_t>(t) : static_cast<uint64_t>(t);
    p.fraction = static_cast<int64_t>(a % 10'000'000);
    a /= 10'000'000;
    p.seconds = static_cast<int64_t>(a % 60);
    a /= 60;
    p.minutes = static_cast<int64_t>(a % 60);
    a /= 60;
    p.hours = static_cast<int64_t>(a % 24);
    p.days = static_cast<int64_t>(a / 24);
    return p;
}

// Writes magnitudes alone: negative is not consulted, so 90 and -90 seconds both give "1:30" under
// "m:ss".
std::string CustomSpan(TimeSpan span, std::string_view f) {
    SpanParts p = Split(span);
    std::string out;
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        int n = RunLength(f, i);
        switch (c) {
            case 'd':
                out += Padded(p.days, n);
                i += static_cast<size_t>(n);
                break;
            case 'h':
                // A run longer than two is consumed whole but still pads to two digits; days above
                // pad to the full run.
                out += Padded(p.hours, n >= 2 ? 2 : 1);
                i += static_cast<size_t>(n);
                break;
            case 'm':
                out += Padded(p.minutes, n >= 2 ? 2 : 1);
                i += static_cast<size_t>(n);
                break;
            case 's':
                out += Padded(p.seconds, n >= 2 ? 2 : 1);
                i += static_cast<size_t>(n);
                break;
            case 'f':
            case 'F':
                if (n > 7) BadSpecifier();
                out += Fraction(p.fraction, n, c == 'F');
                i += static_cast<size_t>(n);
                break;
            case '\'':
            case '"':
            case '\\':
                i = CopyLiteral(f, i, out);
                break;
            case '%':
                // Lets a lone specifier get here: "%d" has two characters, while "d" would be
                // taken as a standard kind.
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

// For 1 day 2:03:04.5, 'c' gives "1.02:03:04.5000000", 'g' gives "1:2:03:04.5" and 'G' gives
// "1:02:03:04.5000000".
std::string StandardSpan(TimeSpan span, char kind) {
    SpanParts p = Split(span);
    std::string out = p.negative ? "-" : "";
    switch (kind) {
        case 'c':
        case 't':
        case 'T':
            if (p.days) out += std::to_string(p.days) + ".";
            out += Padded(p.hours, 2) + ":" + Padded(p.minutes, 2) + ":" + Padded(p.seconds, 2);
            if (p.fraction) out += "." + Padded(p.fraction, 7);
            return out;
        case 'g': {
            if (p.days) out += std::to_string(p.days) + ":";
            out += std::to_string(p.hours) + ":" + Padded(p.minutes, 2) + ":" + Padded(p.seconds, 2);
            std::string fraction = Fraction(p.fraction, 7, true);
            if (!fraction.empty()) out += "." + fraction;
            return out;
        }
        case 'G':
            out += std::to_string(p.days) + ":" + Padded(p.hours, 2) + ":" + Padded(p.minutes, 2) + ":" + Padded(p.seconds, 2) +
                   "." + Padded(p.fraction, 7);
            return out;
        default:
            BadSpecifier();
    }
}

}  // namespace

namespace invariant {

std::string FormatSpan(TimeSpan value, std::string_view format) {
    if (format.empty()) return StandardSpan(value, 'c');
    if (format.size() == 1) return StandardSpan(value, format[0]);
    return CustomSpan(value, format);
}

}  // namespace invariant
}  // namespace kl
