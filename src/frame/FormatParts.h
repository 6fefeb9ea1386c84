#pragma once
// Internal to the invariant formatter: what its files share (FormatArg.cpp the argument and the
// custom formats' literal and digit helpers, FormatNumbers.cpp numbers, FormatDates.cpp dates,
// FormatTimeSpans.cpp time spans).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kl::formatting {

// Throws FormatException("Format specifier was invalid.").
[[noreturn]] void BadSpecifier();

// A number to write: an integer of a width and signedness, or a float or a double.
struct Number {
    bool isInteger = false;
    bool isFloat = false;
    bool nan = false;
    bool infinite = false;
    bool negative = false;
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    bool isUnsigned = false;
    int bits = 64;
    double value = 0;
};

// In a standard numeric format ("F2", "N0", "X8", "R", ...) or a custom one ("#,##0.00").
std::string FormatNumberValue(const Number& n, std::string_view format, std::string_view currency);

// ---- custom date and span formats ----

// At least `width` digits, the sign before them.
std::string Padded(int64_t value, int width);
// How many times s[i] repeats from i on.
int RunLength(std::string_view s, size_t i);
// The first `count` of the seven tick digits, trailing zeros dropped when `trim`.
std::string Fraction(int64_t fractionTicks, int count, bool trim);
// A quoted run or an escaped character, copied as it stands; gives the index after it.
size_t CopyLiteral(std::string_view f, size_t i, std::string& out);

}  // namespace kl::formatting
