/*
 * Checks the text form of dates in both directions and the JSON form built on it. One table is
 * written and read back; malformed texts have to yield no value, while the JSON conversion reports
 * unreadable input by an exception.
 */
#include <gtest/gtest.h>

#include "data/KLJson.h"
#include "data/StoredDateTime.h"

namespace {

using kl::DateTime;
using kl::DateTimeKind;
using std::chrono::minutes;

TEST(StoredDateTime, WritesTheRoundTripForm) {
    struct Case {
        DateTime value;
        const char* text;
    };
    // The fraction counts 100-nanosecond units and drops trailing zeros: 1 becomes .0000001,
    // 5,000,000 becomes .5 and 0 leaves no point at all. Utc ends in Z, Local in its offset (-330
    // minutes is -05:30) and Unspecified in nothing.
    const Case cases[] = {
        {DateTime::MinValue(), "0001-01-01T00:00:00"},
        {DateTime::FromFields(2024, 5, 1, 10, 20, 30, 5'000'000, DateTimeKind::Utc), "2024-05-01T10:20:30.5Z"},
        {DateTime::FromFields(2024, 5, 1, 10, 20, 30, 1, DateTimeKind::Utc), "2024-05-01T10:20:30.0000001Z"},
        {DateTime::FromFields(2024, 5, 1, 10, 20, 30, 1'234'560, DateTimeKind::Unspecified), "2024-05-01T10:20:30.123456"},
        {DateTime::FromFields(2024, 12, 31, 23, 59, 59, 0, DateTimeKind::Local, minutes(120)), "2024-12-31T23:59:59+02:00"},
        {DateTime::FromFields(2024, 1, 2, 3, 4, 5, 0, DateTimeKind::Local, minutes(-330)), "2024-01-02T03:04:05-05:30"},
        {DateTime::FromFields(9999, 12, 31, 23, 59, 59, 9'999'999, DateTimeKind::Utc), "9999-12-31T23:59:59.9999999Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kl::DateTimeToStoredText(c.value), c.text);
        auto read = kl::DateTimeFromStoredText(c.text);
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(*read, c.value) << c.text;
        // Kind, offset and wall time are compared one by one, so the same instant in another form
        // does not pass.
        EXPECT_EQ(read->Kind(), c.value.Kind()) << c.text;
        EXPECT_EQ(read->UtcOffset(), c.value.UtcOffset()) << c.text;
        EXPECT_EQ(read->WallTicks(), c.value.WallTicks()) << c.text;
    }
}

TEST(StoredDateTime, ReadingAcceptsBlanksAndRefusesAnythingElse) {
    EXPECT_EQ(kl::DateTimeFromStoredText("  2024-05-01T10:20:30Z \n"),
              DateTime::FromFields(2024, 5, 1, 10, 20, 30, 0, DateTimeKind::Utc));
    // Among these are days missing from the calendar, an hour of 24, a point without digits, eight
    // digits where seven fit, an offset without a colon and one of 15 hours.
    for (const char* bad :
         {"", "2024-05-01", "2024-05-01T10:20", "2024-02-30T00:00:00", "2023-02-29T00:00:00", "2024-05-01T24:00:00",
          "2024-05-01T10:20:30.", "2024-05-01T10:20:30.12345678", "2024-05-01T10:20:30+0200", "2024-05-01T10:20:30+15:00",
          "2024-05-01T10:20:30Zjunk", "0000-01-01T00:00:00", "2024-5-1T10:20:30"}) {
        EXPECT_FALSE(kl::DateTimeFromStoredText(bad).has_value()) << bad;
    }
}

TEST(StoredDateTime, JsonCarriesDateTimesAsTextAndDurationsAsTicks) {
    kl::KLJson j = DateTime::FromFields(2024, 5, 1, 0, 0, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(j.dump(), "\"2024-05-01T00:00:00Z\"");
    EXPECT_EQ(j.get<DateTime>(), DateTime::FromFields(2024, 5, 1, 0, 0, 0, 0, DateTimeKind::Utc));
    // Unreadable text and a wrong JSON type end in the same exception, so a caller has one type to
    // catch.
    EXPECT_THROW(kl::KLJson("yesterday").get<DateTime>(), std::invalid_argument);
    EXPECT_THROW(kl::KLJson(5).get<DateTime>(), std::invalid_argument);
    // Two seconds are 20,000,000 units of 100 nanoseconds.
    kl::KLJson span = kl::TimeSpan(std::chrono::seconds(2));
    EXPECT_EQ(span.dump(), "20000000");
    EXPECT_EQ(span.get<kl::TimeSpan>(), std::chrono::seconds(2));
}

}  // namespace
