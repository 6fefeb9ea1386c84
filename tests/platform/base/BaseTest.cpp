/*
 * Tests three small base helpers: ASCII string functions, the Result and Status types, and the
 * registry of process-wide resets. The string and result tests are plain input and output checks.
 * The registry test registers callbacks that write their names into a journal, runs them all and
 * compares the order, with one callback throwing on the way.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/ResetRegistry.h"
#include "platform/base/Result.h"
#include "platform/base/StringUtils.h"

namespace {

TEST(StringUtils, AsciiOnlyAndLocaleFree) {
    // Only A to Z change case; the bytes of Ä pass through as they are, which is also why Ä and ä
    // count as different below.
    EXPECT_EQ(base::ToLower("Content-Type: ÄB"), "content-type: Äb");
    EXPECT_EQ(base::ToUpper("x-kelvo"), "X-KELVO");
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    for (const Case& c : {Case{"HTTPS", "https", true}, Case{"", "", true}, Case{"abc", "abd", false}, Case{"abc", "abcd", false},
                          Case{"Ä", "ä", false}}) {
        EXPECT_EQ(base::EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_TRUE(base::StartsWithIgnoreCase("Bearer abc", "bearer "));
    EXPECT_FALSE(base::StartsWithIgnoreCase("Bear", "bearer"));
    EXPECT_EQ(base::Trim(" \t value \r\n"), "value");
    EXPECT_EQ(base::Trim(" \n "), "");
}

// Returns through both implicit conversions, from a plain int and from Fail. '7' - '0' gives 7;
// 'x' lies above '9' and gives the error text.
base::Result<int> ParseDigit(char c) {
    if (c < '0' || c > '9') return base::Fail(std::string("not a digit: ") + c);
    return c - '0';
}

TEST(Result, CarriesAValueOrItsError) {
    const auto seven = ParseDigit('7');
    ASSERT_TRUE(seven.Ok());
    EXPECT_EQ(*seven, 7);
    EXPECT_TRUE(seven.Error().empty());
    const auto bad = ParseDigit('x');
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.Error(), "not a digit: x");
    EXPECT_EQ(bad.ValueOr(-1), -1);
    base::Status status = base::Fail("disk full");
    EXPECT_FALSE(status.Ok());
    EXPECT_EQ(status.Error(), "disk full");
    EXPECT_TRUE(base::Status{}.Ok());
}

TEST(ResetRegistry, QuiescesFirstThenForgetsNewestFirstAndRunsEveryReset) {
    std::vector<std::string> ran;
    // Static, so the lambdas can use it without a capture. The registrations stay in place after
    // this test, so the pointer is set to null before the vector dies; a later reset then records
    // nothing and does not throw.
    static std::vector<std::string>* journal = nullptr;
    journal = &ran;
    base::RegisterReset("lower", [] {
        if (journal) journal->push_back("lower");
    });
    base::RegisterReset("broken", [] {
        if (journal) journal->push_back("broken");
        if (journal) throw std::runtime_error("reset broke");
    });
    base::RegisterReset("higher", [] {
        if (journal) journal->push_back("higher");
    });
    base::RegisterReset(
        "workers",
        [] {
            if (journal) journal->push_back("workers");
        },
        base::ResetStage::Quiesce);
    ran.clear();
    // The exception reaches the caller only after the remaining resets have run: "lower" stands
    // after "broken" in the journal.
    EXPECT_THROW(base::ResetProcessState(), std::runtime_error);
    journal = nullptr;
    const std::vector<std::string> expected{"workers", "higher", "broken", "lower"};
    EXPECT_EQ(ran, expected);
    const auto names = base::RegisteredResets();
    EXPECT_NE(std::find(names.begin(), names.end(), "workers"), names.end());
}

}  // namespace
