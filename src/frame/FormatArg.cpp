/*
 * Writes one format argument as invariant text and holds the small string helpers that the
 * formatters share. ToString switches on the stored kind: texts, characters and flags are answered
 * at once, dates and spans go to their own formatters, and numbers are packed into a
 * formatting::Number for FormatNumberValue.
 */
#include "frame/FormatArg.h"

#include <algorithm>
#include <cmath>

#include "frame/FormatParts.h"
#include "frame/InvalidOperationException.h"

namespace kl {

namespace formatting {

// Must throw: callers end a switch on this call with no value to return after it.
void BadSpecifier() { throw FormatException("Format specifier was invalid."); }

// The sign is not counted in the width: Padded(-5, 3) gives "-005". Longer values are kept whole.
std::string Padded(int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

int RunLength(std::string_view s, size_t i) {
    size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    return static_cast<int>(j - i);
}

// Cuts and does not round: 1239999 ticks with count 3 gives "123". With trim, 0 ticks gives an
// empty text.
std::string Fraction(int64_t fractionTicks, int count, bool trim) {
    std::string digits = Padded(fractionTicks, 7).substr(0, static_cast<size_t>(std::min(count, 7)));
    if (trim) {
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
    }
    return digits;
}

// A quoted run or an escaped character of a custom date or span format, copied as it stands;
// gives the index after it.
size_t CopyLiteral(std::string_view f, size_t i, std::string& out) {
    const char c = f[i];
    if (c == '\\') {
        // A backslash needs a character after it, and further down a quote needs its closing twin;
        // otherwise the format is rejected.
        if (i + 1 >= f.size()) BadSpecifier();
        out.push_back(f[i + 1]);
        return i + 2;
    }
    size_t end = f.find(c, i + 1);
    if (end == std::string_view::npos) BadSpecifier();
    out.append(f.substr(i + 1, end - i - 1));
    return end + 1;
}

}  // namespace formatting

namespace invariant {

std::string RoundTrip(double value) { return FormatArg(value).ToString("R"); }
std::string General(double value) { return FormatArg(value).ToString(); }

}  // namespace invariant

std::string FormatArg::ToString(std::string_view format) const {
    switch (kind_) {
        case Kind::Null:
            return {};
        case Kind::Text:
        case Kind::Char:
            // The format has no effect on texts, characters or flags.
            return text_;
        case Kind::Bool:
            return int_ ? "True" : "False";
        case Kind::Date:
            return invariant::FormatDate(date_, format);
        case Kind::Span:
            return invariant::FormatSpan(span_, format);
        case Kind::Int:
        case Kind::UInt: {
            formatting::Number n;
            n.isInteger = true;
            n.isUnsigned = kind_ == Kind::UInt;
            n.signedValue = int_;
            n.unsignedValue = uint_;
            // The width matters for hex, where a negative value is masked to its own type's size.
            n.bits = bits_;
            n.negative = kind_ == Kind::Int && int_ < 0;
            return formatting::FormatNumberValue(n, format, "\u00a4");
        }
        case Kind::Double:
        case Kind::Float: {
            formatting::Number n;
            n.isFloat = kind_ == Kind::Float;
            n.value = double_;
            n.nan = std::isnan(double_);
            n.infinite = std::isinf(double_);
            n.negative = std::signbit(double_);
            return formatting::FormatNumberValue(n, format, "\u00a4");
        }
    }
    return {};
}

}  // namespace kl
