/*
 * Turns numbers into invariant text by way of Decimal, a string of digits with a point position,
 * so that rounding to decimal places works on digits and not on binary fractions.
 * FormatNumberValue deals with NaN and infinity, then reads the format: an empty one gives the
 * general form, a letter with an optional precision a standard form, and other formats go to
 * CustomNumber. Apart from hexadecimal, digits come from Significant or Fixed and are then laid
 * out as text. CustomNumber goes over its section twice: Analyse gathers the counts that decide
 * scaling and rounding, then a second loop writes the digits into the placeholders.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "frame/FormatArg.h"
#include "frame/FormatParts.h"
#include "platform/base/StringUtils.h"

namespace kl::formatting {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as decimal digits: value = 0.DIGITS x 10^point. No leading zeros; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    // May be negative or larger than the digit count: 0.005 is "5" with point -2, and 1500 is "15"
    // with point 4.
    int point = 0;

    bool IsZero() const { return digits.empty(); }

    // Restores the invariant after digits change. A leading zero moves the point when it goes
    // ("0025" with point 1 becomes "25" with point -1), while a trailing zero carries no value and
    // leaves the point alone. The sign is kept even for zero, so writers must test IsZero before
    // they put a minus.
    void Normalize() {
        size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        digits.erase(0, lead);
        point -= static_cast<int>(lead);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        if (digits.empty()) point = 0;
    }
};

Decimal FromUnsigned(uint64_t magnitude, bool negative) {
    Decimal d;
    d.negative = negative;
    d.digits = std::to_string(magnitude);
    // With the whole number to the left of the point, point equals the digit count. It is set
    // before Normalize, which may drop trailing zeros.
    d.point = static_cast<int>(d.digits.size());
    d.Normalize();
    return d;
}

// Reads the digits of a to_chars result ("1.2345e+05" or "123.45").
Decimal FromChars(std::string_view text) {
    Decimal d;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    int intDigits = 0;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (IsDigit(c)) {
            d.digits.push_back(c);
            if (!seenPoint) ++intDigits;
        } else if (c == '.') {
            seenPoint = true;
        } else {
            break;
        }
    }
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
        if (i < text.size() && text[i] == '+') ++i;
        std::from_chars(text.data() + i, text.data() + text.size(), exponent);
    }
    // For "1.2345e+05" there is one integer digit and the exponent is 5, so the digits "12345" get
    // point 6, which is 123450.
    d.point = intDigits + exponent;
    d.Normalize();
    return d;
}

// Round half away from zero to `count` significant digits.
void RoundSignificant(Decimal& d, int count) {
    if (count < 0) count = 0;
    if (static_cast<int>(d.digits.size()) <= count) return;
    // The first dropped digit alone decides, which is enough for rounding half away from zero; the
    // sign plays no part.
    bool up = d.digits[static_cast<size_t>(count)] >= '5';
    d.digits.resize(static_cast<size_t>(count));
    if (up) {
        int i = count - 1;
        // The carry runs left through the nines. For 9.96 to two digits, "99" turns into "00", a 1
        // goes in front and the point moves from 1 to 2; Normalize then leaves "1" with point 2,
        // which is 10.
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    d.Normalize();
}

// Round half away from zero to `decimals` digits after the point.
void RoundDecimals(Decimal& d, int decimals) {
    // The number of leading digits that survive. For 12.345 to two decimals the point is 2, so
    // four digits are kept.
    int keep = d.point + decimals;
    // The first digit lies more than one place beyond the last kept decimal, so the value cannot
    // round up: 0.004 to one decimal is zero.
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    if (keep == 0) {
        // No digit is kept, but the first one may still round up into the last place: 0.05 to one
        // decimal has point -1 and digit 5, and becomes "1" with point 0, which is 0.1.
        bool up = !d.digits.empty() && d.digits[0] >= '5';
        d.digits = up ? "1" : "";
        d.point = up ? d.point + 1 : 0;
        d.Normalize();
        return;
    }
    RoundSignificant(d, keep);
}

// The value's digits, to `significant` digits (0 = shortest round trip for its type).
Decimal Significant(const Number& n, int significant) {
    if (n.isInteger) {
        // The magnitude is taken by unsigned subtraction because the lowest int64_t has no
        // positive counterpart in its own type.
        Decimal d = n.isUnsigned ? FromUnsigned(n.unsignedValue, false)
                                 : FromUnsigned(n.signedValue < 0 ? 0 - static_cast<uint64_t>(n.signedValue)
                                                                  : static_cast<uint64_t>(n.signedValue),
                                                n.signedValue < 0);
        if (significant > 0) RoundSignificant(d, significant);
        return d;
    }
    std::array<char, 64> buf{};
    std::to_chars_result r;
    if (significant <= 0) {
        // The cast back to float makes to_chars find the shortest digits for a float. As a double,
        // 0.1f would show the digits of its widened value.
        r = n.isFloat
                ? std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<float>(n.value), std::chars_format::scientific)
                : std::to_chars(buf.data(), buf.data() + buf.size(), n.value, std::chars_format::scientific);
    } else {
        // Beyond 17 digits a double has nothing more to say.
        int p = std::min(significant, 17) - 1;
        // to_chars counts the digits after the point, and one digit stands before it, hence the
        // minus one above.
        r = std::to_chars(buf.data(), buf.data() + buf.size(), n.value, std::chars_format::scientific, p);
    }
    return FromChars(std::string_view(buf.data(), static_cast<size_t>(r.ptr - buf.data())));
}

// Rounded to `decimals` places the way the runtime's formatter does: first to the type's
// precision (15 or 7 digits), then half away from zero, so 2.675 gives 2.68.
Decimal Fixed(const Number& n, int decimals) {
    // The first rounding hides the binary error. 2.675 is stored slightly below its written value,
    // but 15 digits bring back "2675", and the 5 then rounds up. Integers are exact and skip this
    // step.
    Decimal d = Significant(n, n.isInteger ? 0 : (n.isFloat ? 7 : 15));
    RoundDecimals(d, decimals);
    return d;
}

// A comma goes in wherever the number of digits still to come is a multiple of three: "1234567"
// gets one before index 1 and one before index 4, giving "1,234,567".
std::string Group(const std::string& intDigits) {
    std::string out;
    int n = static_cast<int>(intDigits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(intDigits[static_cast<size_t>(i)]);
    }
    return out;
}

// Integer and fraction digits of a rounded decimal; the fraction padded to `decimals`.
void SplitFixed(const Decimal& d, int decimals, std::string& intPart, std::string& fracPart) {
    intPart.clear();
    fracPart.clear();
    for (int i = 0; i < d.point; ++i) {
        intPart.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
    }
    for (int i = 0; i < decimals; ++i) {
        int pos = d.point + i;
        fracPart.push_back(pos >= 0 && pos < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(pos)] : '0');
    }
    if (intPart.empty()) intPart.push_back('0');
}

std::string FixedText(const Decimal& d, int decimals, bool grouping) {
    std::string intPart, fracPart;
    SplitFixed(d, decimals, intPart, fracPart);
    std::string out;
    // A negative value that was rounded to zero loses its minus: -0.004 with two decimals is
    // "0.00".
    if (d.negative && !d.IsZero()) out.push_back('-');
    out += grouping ? Group(intPart) : intPart;
    if (decimals > 0) {
        out.push_back('.');
        out += fracPart;
    }
    return out;
}

std::string ExponentText(int exponent, char e, int minDigits, bool alwaysSign) {
    std::string out(1, e);
    if (exponent < 0) {
        out.push_back('-');
    } else if (alwaysSign) {
        out.push_back('+');
    }
    std::string digits = std::to_string(std::abs(exponent));
    // The minimum width leaves out the sign: 5 with two digits gives "E+05", and a longer exponent
    // is written whole.
    if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    return out + digits;
}

// d.ddd then the exponent; `mantissaDigits` total digits (padded with zeros when `pad`).
std::string ScientificText(const Decimal& d, int mantissaDigits, bool pad, char e, int minExpDigits) {
    std::string out;
    if (d.negative && !d.IsZero()) out.push_back('-');
    std::string digits = d.digits;
    if (digits.empty()) digits.push_back('0');
    // Normalize has dropped trailing zeros, so the "E" form puts them back here: 1500 with four
    // mantissa digits is "1.500E+003". The general form passes pad as false and stays short.
    if (pad && static_cast<int>(digits.size()) < mantissaDigits)
        digits.append(static_cast<size_t>(mantissaDigits) - digits.size(), '0');
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    // Decimal counts from 0.DIGITS, while the mantissa has one digit before the point, so the
    // exponent is one less than point.
    int exponent = d.IsZero() ? 0 : d.point - 1;
    return out + ExponentText(exponent, e, minExpDigits, true);
}

// The general form: fixed while -5 < exponent < precision, else scientific.
std::string GeneralText(Decimal d, int precision, char e) {
    if (d.IsZero()) return "0";
    int exponent = d.point - 1;
    // 0.0001 has exponent -4 and stays fixed, while 0.00001 has -5 and becomes "1E-05". At the
    // upper end, 1E+15 has exponent 15 and is scientific when the precision is 15.
    if (exponent > -5 && exponent < precision) {
        std::string out;
        if (d.negative) out.push_back('-');
        // Three layouts follow: the point before all digits (zeros after "0."), the point at or
        // after the last digit (zeros at the end), or the point among the digits.
        if (d.point <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-d.point), '0');
            out += d.digits;
        } else if (d.point >= static_cast<int>(d.digits.size())) {
            out += d.digits;
            out.append(static_cast<size_t>(d.point) - d.digits.size(), '0');
        } else {
            out.append(d.digits, 0, static_cast<size_t>(d.point));
            out.push_back('.');
            out.append(d.digits, static_cast<size_t>(d.point));
        }
        return out;
    }
    return ScientificText(d, 0, false, e, 2);
}

std::optional<int> ParsePrecision(std::string_view rest) {
    if (rest.empty()) return std::nullopt;
    // Nine digits at most keep the sum below within an int.
    if (rest.size() > 9) BadSpecifier();
    int value = 0;
    for (char c : rest) {
        // Marks the format as not standard after all: the caller sends a letter followed by
        // something other than digits, such as "m0.0", to CustomNumber.
        if (!IsDigit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string CustomNumber(const Number& n, std::string_view format);

}  // namespace

std::string FormatNumberValue(const Number& n, std::string_view format, std::string_view currency) {
    if (n.nan) return "NaN";
    if (n.infinite) return n.negative ? "-Infinity" : "Infinity";
    if (format.empty()) {
        // The largest int as precision keeps integers out of scientific form, however long they
        // are.
        if (n.isInteger) return GeneralText(Significant(n, 0), std::numeric_limits<int>::max(), 'E');
        return GeneralText(Significant(n, n.isFloat ? 7 : 15), n.isFloat ? 7 : 15, 'E');
    }
    char kind = format[0];
    std::optional<int> precision;
    bool standard = ((kind >= 'A' && kind <= 'Z') || (kind >= 'a' && kind <= 'z'));
    if (standard) {
        precision = ParsePrecision(format.substr(1));
        if (precision && *precision < 0) standard = false;
    }
    if (!standard) return CustomNumber(n, format);
    switch (kind) {
        case 'D':
        case 'd': {
            // "D" and "X" are defined for integers alone, so a float or double throws here.
            if (!n.isInteger) BadSpecifier();
            Decimal d = Significant(n, 0);
            // FixedText writes back the trailing zeros that Decimal does not store. The sign is
            // left out so that the width counts digits: -5 with "D3" gives "-005".
            std::string digits = d.IsZero() ? "0" : FixedText(Decimal{false, d.digits, d.point}, 0, false);
            int width = precision.value_or(0);
            if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
            return (d.negative ? "-" : "") + digits;
        }
        case 'X':
        case 'x': {
            if (!n.isInteger) BadSpecifier();
            uint64_t bits = n.isUnsigned ? n.unsignedValue : static_cast<uint64_t>(n.signedValue);
            // A negative value is sign-extended to 64 bits, so it is cut to its own width: -1 in 8
            // bits gives "FF". The test also avoids a shift by 64, which is undefined.
            if (n.bits < 64) bits &= (uint64_t{1} << n.bits) - 1;
            std::array<char, 32> buf{};
            auto r = std::to_chars(buf.data(), buf.data() + buf.size(), bits, 16);
            std::string digits(buf.data(), r.ptr);
            if (kind == 'X') digits = base::ToUpper(digits);
            int width = precision.value_or(0);
            if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
            return digits;
        }
        case 'F':
        case 'f':
            return FixedText(Fixed(n, precision.value_or(2)), precision.value_or(2), false);
        case 'N':
        case 'n':
            return FixedText(Fixed(n, precision.value_or(2)), precision.value_or(2), true);
        case 'P':
        case 'p': {
            Number scaled = n;
            // Scaling by 100 is done in double, so integers take the floating path from here:
            // 0.1234 with "P" gives "12.34 %".
            scaled.isInteger = false;
            scaled.value =
                (n.isInteger ? (n.isUnsigned ? static_cast<double>(n.unsignedValue) : static_cast<double>(n.signedValue))
                             : n.value) *
                100.0;
            return FixedText(Fixed(scaled, precision.value_or(2)), precision.value_or(2), true) + " %";
        }
        case 'C':
        case 'c': {
            Decimal d = Fixed(n, precision.value_or(2));
            // Tested after rounding, so an amount that rounds to zero gets no parentheses. The
            // sign is cleared next because the parentheses stand for it: -5 gives the symbol and
            // "5.00" in parentheses.
            bool negative = d.negative && !d.IsZero();
            d.negative = false;
            std::string body = std::string(currency) + FixedText(d, precision.value_or(2), true);
            return negative ? "(" + body + ")" : body;
        }
        case 'E':
        case 'e': {
            // The precision counts digits after the point, so p + 1 significant digits are needed.
            int p = precision.value_or(6);
            Decimal d = Significant(n, p + 1);
            if (n.isInteger) RoundSignificant(d, p + 1);
            return ScientificText(d, p + 1, true, kind, 3);
        }
        case 'G':
        case 'g': {
            int p = precision.value_or(0);
            char e = kind == 'G' ? 'E' : 'e';
            // "G0" means the same as "G": integers are written in full, and other numbers use
            // their type's default precision.
            if (p == 0) {
                if (n.isInteger) return GeneralText(Significant(n, 0), std::numeric_limits<int>::max(), e);
                p = n.isFloat ? 7 : 15;
            }
            return GeneralText(Significant(n, p), p, e);
        }
        case 'R':
        case 'r': {
            if (n.isInteger) return GeneralText(Significant(n, 0), std::numeric_limits<int>::max(), 'E');
            // Takes the shortest digits that read back as the same value, but switches to
            // scientific form at the same limit as the general form.
            return GeneralText(Significant(n, 0), n.isFloat ? 7 : 15, 'E');
        }
        default:
            BadSpecifier();
    }
}

namespace {

// ---- custom numeric formats ("0.0", "#,##0.00", "00", "0.##%", "0.00E+00", "pos;neg;zero") ----

std::vector<std::string_view> SplitSections(std::string_view format) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\') {
            ++i;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

struct Pattern {
    int intPlaceholders = 0;
    // Counts each integer placeholder from the first '0' on: "#0#" needs two digits.
    int minInt = 0;
    int minFrac = 0;
    int maxFrac = 0;
    bool grouping = false;
    // Commas directly before the point or at the end of the integer part; each divides the value
    // by 1000.
    int scaleThousands = 0;
    int percents = 0;
    int permilles = 0;
    bool scientific = false;
    bool hasDigits = false;
};

// Reads a section without writing anything. A comma's meaning depends on what follows, so it is
// held as pending: a later digit placeholder makes it grouping, as in "#,##0", while a point,
// another comma or the end makes it a division by 1000, as in "0,,", which counts two.
Pattern Analyse(std::string_view s) {
    Pattern p;
    bool inFraction = false;
    bool seenZero = false;
    bool pendingComma = false;
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        switch (c) {
            case '"':
            case '\'':
                quote = c;
                break;
            case '\\':
                ++i;
                break;
            case '0':
            case '#':
                p.hasDigits = true;
                if (inFraction) {
                    ++p.maxFrac;
                    // A '0' forces every fraction place up to its own: "0.0#" has a minimum of 1
                    // and a maximum of 2, while "0.0#0" needs all three.
                    if (c == '0') p.minFrac = p.maxFrac;
                } else {
                    if (pendingComma && p.intPlaceholders > 0) p.grouping = true;
                    pendingComma = false;
                    ++p.intPlaceholders;
                    if (c == '0') seenZero = true;
                    if (seenZero) ++p.minInt;
                }
                break;
            case '.':
                if (!inFraction && !p.scientific) {
                    if (pendingComma) ++p.scaleThousands;
                    pendingComma = false;
                    inFraction = true;
                }
                break;
            case ',':
                if (!inFraction) {
                    if (pendingComma) ++p.scaleThousands;
                    pendingComma = true;
                }
                break;
            case '%':
                ++p.percents;
                break;
            case '\xe2':  // U+2030 per mille, as UTF-8 E2 80 B0
                if (i + 2 < s.size() && s[i + 1] == '\x80' && s[i + 2] == '\xb0') {
                    ++p.permilles;
                    i += 2;
                }
                break;
            case 'E':
            case 'e': {
                size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
                if (j < s.size() && s[j] == '0') {
                    p.scientific = true;
                    while (j < s.size() && s[j] == '0') ++j;
                    // Steps past the exponent's zeros so that they are not counted as digit
                    // placeholders.
                    i = j - 1;
                }
                break;
            }
            default:
                break;
        }
    }
    if (pendingComma && !inFraction) p.scaleThousands += 1;
    return p;
}

std::string CustomNumber(const Number& n, std::string_view format) {
    std::vector<std::string_view> sections = SplitSections(format);
    double magnitudeForSign =
        n.isInteger ? (n.isUnsigned ? static_cast<double>(n.unsignedValue) : static_cast<double>(n.signedValue)) : n.value;
    bool negative = magnitudeForSign < 0;
    bool zero = magnitudeForSign == 0;
    std::string_view section = sections[0];
    bool signInSection = false;  // a negative section writes its own sign
    // An empty second section falls back to the first, and the minus is then written as usual. The
    // choice is made on the value before scaling and rounding.
    if (negative && sections.size() >= 2 && !sections[1].empty()) {
        section = sections[1];
        signInSection = true;
    } else if (zero && sections.size() >= 3 && !sections[2].empty()) {
        section = sections[2];
    }
    Pattern p = Analyse(section);

    double value = std::fabs(magnitudeForSign);
    double scale = std::pow(100.0, p.percents) * std::pow(1000.0, p.permilles) / std::pow(1000.0, p.scaleThousands);
    Number m = n;
    m.negative = false;
    // An unscaled integer keeps its integer path, because a double cannot hold every 64-bit value
    // exactly.
    bool exactInteger = n.isInteger && scale == 1.0;
    if (!exactInteger) {
        m.isInteger = false;
        m.isFloat = false;
        m.value = value * scale;
    } else {
        if (!n.isUnsigned && n.signedValue < 0) {
            m.isUnsigned = true;
            m.unsignedValue = 0 - static_cast<uint64_t>(n.signedValue);
        }
    }

    Decimal d;
    int exponent = 0;
    if (p.scientific) {
        int intDigits = std::max(p.intPlaceholders, 1);
        d = Significant(m, intDigits + p.maxFrac);
        RoundSignificant(d, intDigits + p.maxFrac);
        if (!d.IsZero()) {
            // Taken after rounding, so that a carry shows in the exponent. 12345 with "0.00E+00"
            // rounds to "123" with point 5, the exponent becomes 4 and the point 1, giving
            // "1.23E+04". Zero keeps exponent 0.
            exponent = d.point - intDigits;
            d.point = intDigits;
        }
    } else {
        d = Fixed(m, p.maxFrac);
    }
    d.negative = false;

    std::string intDigits, fracDigits;
    SplitFixed(d, p.maxFrac, intDigits, fracDigits);
    // A lone zero is dropped and comes back below only if the pattern asks for it: 0.5 is ".5"
    // with "#.##" but "0.5" with "0.##".
    if (intDigits == "0") intDigits.clear();
    if (static_cast<int>(intDigits.size()) < p.minInt) intDigits.insert(0, static_cast<size_t>(p.minInt) - intDigits.size(), '0');
    // Drops optional zeros down to the minimum: 1.5 with "0.0##" starts with the fraction "500"
    // and ends with "5".
    while (static_cast<int>(fracDigits.size()) > p.minFrac && !fracDigits.empty() && fracDigits.back() == '0')
        fracDigits.pop_back();
    bool roundedToZero = d.IsZero();
    // Must follow the zero padding, so that forced zeros are grouped too: 12 with "0,000" gives
    // "0,012".
    if (p.grouping) intDigits = Group(intDigits);

    std::string out;
    if (negative && !roundedToZero && !signInSection) out.push_back('-');
    int intIndex = 0;   // placeholders of the integer part seen so far
    size_t intPos = 0;  // next digit of intDigits to write
    int fracIndex = 0;
    bool inFraction = false;
    char quote = 0;
    // Grouped digits go out whole at the first placeholder; otherwise the placeholders take the
    // digits right-aligned and the first one takes every extra digit.
    int ungroupedPlaceholders = p.intPlaceholders;
    for (size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                out.push_back(c);
            }
            continue;
        }
        switch (c) {
            case '"':
            case '\'':
                quote = c;
                break;
            case '\\':
                if (i + 1 < section.size()) out.push_back(section[++i]);
                break;
            case '0':
            case '#':
                if (inFraction) {
                    if (fracIndex < static_cast<int>(fracDigits.size()))
                        out.push_back(fracDigits[static_cast<size_t>(fracIndex)]);
                    ++fracIndex;
                } else if (p.grouping) {
                    if (intIndex == 0) out += intDigits;
                    ++intIndex;
                } else {
                    // Digits are matched to placeholders from the right. For 1234 in "0-0" two
                    // places face four digits, so the first takes "123" and the second "4", giving
                    // "123-4". With fewer digits than places, the leading places write nothing.
                    int remaining = ungroupedPlaceholders - intIndex;  // this one included
                    int available = static_cast<int>(intDigits.size() - intPos);
                    if (intIndex == 0 && available > remaining) {
                        int extra = available - remaining;
                        out.append(intDigits, intPos, static_cast<size_t>(extra));
                        intPos += static_cast<size_t>(extra);
                        available = remaining;
                    }
                    if (available >= remaining && intPos < intDigits.size()) out.push_back(intDigits[intPos++]);
                    ++intIndex;
                }
                break;
            case '.':
                if (!inFraction && !p.scientific) {
                    inFraction = true;
                    // The point is left out when no fraction digit remains: 2 with "0.##" is "2".
                    if (!fracDigits.empty()) out.push_back('.');
                } else if (p.scientific && !inFraction) {
                    inFraction = true;
                    if (!fracDigits.empty()) out.push_back('.');
                }
                break;
            case ',':
                // Commas write nothing here; Analyse has already turned them into grouping or
                // scaling.
                break;
            case 'E':
            case 'e': {
                size_t j = i + 1;
                bool alwaysSign = false;
                if (j < section.size() && (section[j] == '+' || section[j] == '-')) {
                    // Without a plus in the pattern, a sign is written for negative exponents
                    // alone.
                    alwaysSign = section[j] == '+';
                    ++j;
                }
                if (p.scientific && j < section.size() && section[j] == '0') {
                    int minDigits = 0;
                    while (j < section.size() && section[j] == '0') {
                        ++minDigits;
                        ++j;
                    }
                    out += ExponentText(exponent, c, minDigits, alwaysSign);
                    i = j - 1;
                } else {
                    // Without a zero after it and its optional sign, the letter is plain text.
                    out.push_back(c);
                }
                break;
            }
            default:
                out.push_back(c);
                break;
        }
    }
    return out;
}

}  // namespace
}  // namespace kl::formatting

namespace kl::invariant {

// Builds the same Number as FormatArg does for a double, but lets the caller choose the symbol
// that "C" writes.
std::string FormatNumber(double value, std::string_view format, std::string_view currencySymbol) {
    formatting::Number n;
    n.value = value;
    n.nan = std::isnan(value);
    n.infinite = std::isinf(value);
    n.negative = std::signbit(value);
    return formatting::FormatNumberValue(n, format, currencySymbol);
}

}  // namespace kl::invariant
