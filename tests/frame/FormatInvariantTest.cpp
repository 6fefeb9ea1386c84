/*
 * Feeds values and format strings to the culture-independent formatter and compares the text that
 * comes out. Composite texts go through Extensions::FormatInvariant, which parses the braces and
 * hands the part after the colon to the argument. The number tables skip that step and call the
 * argument's own ToString, so a failure there points at number formatting and not at the brace
 * parser. Dates are formatted mostly through FormatDate, and time spans and enumerations through
 * composite texts. Malformed input has to end in kl::FormatException.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLException.h"

using kl::Extensions;
using kl::FormatArg;

namespace {

struct NumberCase {
    FormatArg value;
    const char* format;
    const char* expected;
};

// Bypasses the brace grammar, so the format reaches the value exactly as the table spells it.
std::string Apply(const NumberCase& c) { return c.value.ToString(c.format); }

}  // namespace

TEST(FormatInvariant, CompositeGrammar) {
    EXPECT_EQ(Extensions::FormatInvariant("[{0}] {1}", "KLApp", "ready"), "[KLApp] ready");
    EXPECT_EQ(Extensions::FormatInvariant("{1}{0}{1}", 1, "x"), "x1x");
    // Doubled braces are literals: the text reads as an escaped brace, the item {0}, then another
    // escaped brace.
    EXPECT_EQ(Extensions::FormatInvariant("{{{0}}}", 7), "{7}");
    EXPECT_EQ(Extensions::FormatInvariant("}}{{"), "}{");
    // A positive width pads on the left and a negative one on the right: 42 in width 5 gets three
    // leading spaces, ab gets three trailing ones.
    EXPECT_EQ(Extensions::FormatInvariant("|{0,5}|{1,-5}|", 42, "ab"), "|   42|ab   |");
    EXPECT_EQ(Extensions::FormatInvariant("|{0,6:0.0}|", 3.14159), "|   3.1|");
    // A null argument formats as empty text, so the space before it remains at the end.
    EXPECT_EQ(Extensions::FormatInvariant("{0} {1} {2}", true, false, nullptr), "True False ");
    EXPECT_EQ(Extensions::FormatInvariant("{0}", std::string("owned")), "owned");
    EXPECT_EQ(Extensions::FormatInvariant("{0}", 'c'), "c");
    // Alignment counts characters, not bytes.
    EXPECT_EQ(Extensions::FormatInvariant("{0,3}", "\u00e9"), "  \u00e9");
}

TEST(FormatInvariant, MalformedTextsThrowFormatException) {
    // One argument is supplied for each text, so index 0 is valid and the exception has to come
    // from the grammar itself.
    for (const char* bad : {"{", "}", "{0", "{x}", "{0,}", "{0:abc", "a } b", "{-1}", "{ 0}", "{0:{}"}) {
        EXPECT_THROW(Extensions::FormatInvariant(bad, 1), kl::FormatException) << bad;
    }
    // The grammar is fine here, but index 1 needs a second argument; the next case needs a first.
    EXPECT_THROW(Extensions::FormatInvariant("{1}", 1), kl::FormatException);
    EXPECT_THROW(Extensions::FormatInvariant("{0}"), kl::FormatException);
    // D accepts integers; a double has to be refused rather than truncated.
    EXPECT_THROW(Extensions::FormatInvariant("{0:D}", 1.5), kl::FormatException);
}

TEST(FormatInvariant, DoublesInGeneralAndRoundTripForms) {
    // With an empty format a double is rounded to 15 significant digits, which turns
    // 0.30000000000000004 into 0.3, while R keeps the digits needed to read the same value back. A
    // float gets 7 digits, so 16777216 becomes 1.677722E+07. Exponent form starts at 1E+15 and
    // below 0.0001.
    const NumberCase cases[] = {
        {1.0, "", "1"},
        {0.5, "", "0.5"},
        {0.00001, "", "1E-05"},
        {0.0001, "", "0.0001"},
        {-2.5, "", "-2.5"},
        {0.1 + 0.2, "", "0.3"},
        {123456789012345678.0, "", "1.23456789012346E+17"},
        {100000000000000.0, "", "100000000000000"},
        {1e15, "", "1E+15"},
        {0.0, "", "0"},
        {1.0 / 3.0, "", "0.333333333333333"},
        {0.1 + 0.2, "R", "0.30000000000000004"},
        {1e15, "R", "1E+15"},
        {0.1f, "", "0.1"},
        {16777216.0f, "", "1.677722E+07"},
        {std::numeric_limits<double>::quiet_NaN(), "", "NaN"},
        {std::numeric_limits<double>::infinity(), "F2", "Infinity"},
        {-std::numeric_limits<double>::infinity(), "", "-Infinity"},
        {1234.5678, "G3", "1.23E+03"},
        {1234.5678, "g6", "1234.57"},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply(c), c.expected) << c.format << " " << c.expected;
}

TEST(FormatInvariant, StandardNumericSpecifiers) {
    // The argument's type matters as well as its value: -1 in hexadecimal gives eight digits as an
    // int and sixteen as an int64_t. P multiplies by 100 before rounding, so 0.1234 becomes 12.34
    // and then 12.3. A negative value that rounds to zero loses its sign.
    const NumberCase cases[] = {
        {2.675, "F2", "2.68"},  // rounded at the type's precision first, then half away from zero
        {0.125, "F2", "0.13"},
        {-0.001, "F2", "0.00"},
        {3, "F1", "3.0"},
        {1234567.891, "N2", "1,234,567.89"},
        {-1234, "N0", "-1,234"},
        {0.1234, "P1", "12.3 %"},
        {1234.5678, "E", "1.234568E+003"},
        {-0.00012, "e2", "-1.20e-004"},
        {42, "D5", "00042"},
        {-42, "D", "-42"},
        {255, "X", "FF"},
        {255, "x4", "00ff"},
        {-1, "X", "FFFFFFFF"},
        {int64_t{-1}, "X", "FFFFFFFFFFFFFFFF"},
        {uint64_t{18446744073709551615ull}, "", "18446744073709551615"},
        {std::numeric_limits<int64_t>::min(), "", "-9223372036854775808"},
        {1234.5, "C", "\u00a41,234.50"},
        {-5, "C0", "(\u00a45)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply(c), c.expected) << c.format << " " << c.expected;
}

TEST(FormatInvariant, CustomNumericFormats) {
    // A comma after the last digit place divides by 1000, so 1234567 becomes 1234.567 and rounds
    // to 1,235. Semicolons separate the positive, negative and zero sections, and an explicit
    // negative section replaces the minus sign. Literals inside the digits stay in place while the
    // digits fill in from the right, as in 12-34.
    const NumberCase cases[] = {
        {59.6, "0.", "60"},
        {16.66, "0.0", "16.7"},
        {7, "00", "07"},
        {123, "00", "123"},
        {0.5, "#.##", ".5"},
        {0.5, "0.##", "0.5"},
        {2.0, "0.##", "2"},
        {1234567.0, "#,##0", "1,234,567"},
        {1234567.0, "#,##0,", "1,235"},
        {0.256, "0%", "26%"},
        {-3.5, "0.0", "-3.5"},
        {-3.5, "0.0;(0.0)", "(3.5)"},
        {0.0, "0.0;(0.0);zero", "zero"},
        {5, "'n='0", "n=5"},
        {5, "\\#0", "#5"},
        {12345.0, "0.00E+00", "1.23E+04"},
        {0.0, "#", ""},
        {1234, "00-00", "12-34"},
        {0.004, "0.00", "0.00"},
        {-0.004, "0.00", "0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply(c), c.expected) << c.format << " " << c.expected;
}

TEST(FormatInvariant, DateForms) {
    // The seventh field counts units of 100 nanoseconds: 1230000 of them are 0.123 seconds. The o
    // form prints seven decimals, while the F places drop the trailing zeros.
    kl::DateTime t = kl::DateTime::FromFields(2024, 3, 7, 14, 5, 9, 1230000, kl::DateTimeKind::Utc);
    EXPECT_EQ(kl::invariant::FormatDate(t, "yyyyMMdd"), "20240307");
    EXPECT_EQ(kl::invariant::FormatDate(t, "HH:mm:ss"), "14:05:09");
    EXPECT_EQ(kl::invariant::FormatDate(t, "MM/dd/yyyy HH:mm:ss"), "03/07/2024 14:05:09");
    EXPECT_EQ(Extensions::FormatInvariant("{0}", t), "03/07/2024 14:05:09");
    EXPECT_EQ(kl::invariant::FormatDate(t, "o"), "2024-03-07T14:05:09.1230000Z");
    EXPECT_EQ(kl::invariant::FormatDate(t, "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'FFFFFFFK"), "2024-03-07T14:05:09.123Z");
    EXPECT_EQ(kl::invariant::FormatDate(t, "ddd, d MMM yy h:mm tt"), "Thu, 7 Mar 24 2:05 PM");

    // An offset of -330 minutes is five and a half hours behind UTC, which K writes as -05:30.
    // With a zero fraction the F places vanish together with the point before them.
    kl::DateTime local = kl::DateTime::FromFields(2024, 3, 7, 9, 0, 0, 0, kl::DateTimeKind::Local, std::chrono::minutes(-330));
    EXPECT_EQ(kl::invariant::FormatDate(local, "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'FFFFFFFK"), "2024-03-07T09:00:00-05:30");
    EXPECT_EQ(kl::invariant::FormatDate(kl::DateTime::MinValue(), "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'FFFFFFFK"),
              "0001-01-01T00:00:00");
    EXPECT_THROW(kl::invariant::FormatDate(t, "Q"), kl::FormatException);
}

TEST(FormatInvariant, TimeSpanForms) {
    using namespace std::chrono;
    EXPECT_EQ(Extensions::FormatInvariant("{0}", seconds(3725)), "01:02:05");
    EXPECT_EQ(Extensions::FormatInvariant("{0}", milliseconds(1500)), "00:00:01.5000000");
    // 26 hours are one day and two hours; the sign stands once, in front of the day.
    EXPECT_EQ(Extensions::FormatInvariant("{0}", -hours(26)), "-1.02:00:00");
    // The first colon ends the index, and the later ones belong to the format.
    EXPECT_EQ(Extensions::FormatInvariant("{0:hh:mm:ss.fffffff}", milliseconds(61001)), "00:01:01.0010000");
    EXPECT_EQ(Extensions::FormatInvariant("{0:g}", milliseconds(61500)), "0:01:01.5");
}

TEST(FormatInvariant, EnumerationsByNameWhenNamed) {
    // Plain is local to the test and has no registered names, so its value 3 is printed as a
    // number.
    enum class Plain { A = 3 };
    EXPECT_EQ(Extensions::FormatInvariant("{0}", kl::KLStatusCode::ERROR_OPERATION), "ERROR_OPERATION");
    EXPECT_EQ(Extensions::FormatInvariant("{0}", kl::StoreName::Apple), "Apple");
    EXPECT_EQ(Extensions::FormatInvariant("{0}", Plain::A), "3");
}
