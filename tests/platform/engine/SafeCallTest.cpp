/*
 * Checks how a captured exception becomes text and how the call wrappers turn a throw or a failed
 * condition into one log line and a bool.
 */
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace {

// Has no what() to ask, so the text must fall back to "unknown failure".
struct NotAnException {};

template <class E>
std::exception_ptr Captured(E failure) {
    // Wraps the value without a throw and catch in the test.
    return std::make_exception_ptr(std::move(failure));
}

TEST(FailureText, ShortAndFullForms) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string text;
        std::string fullText;
    };
    // The full form puts the readable type name in front. A null pointer means no failure and
    // gives empty text in both forms.
    const Case cases[] = {
        {"standard failure", Captured(std::invalid_argument("bad id")), "bad id", "std::invalid_argument: bad id"},
        {"not an exception", Captured(NotAnException{}), "unknown failure",
         "(anonymous namespace)::NotAnException: unknown failure"},
        {"integer", Captured(7), "unknown failure", "int: unknown failure"},
        {"nothing", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::ExceptionText(c.error), c.text) << c.name;
        EXPECT_EQ(engine::ExceptionFullText(c.error), c.fullText) << c.name;
    }
}

TEST(SafeCall, LogsAThrowAndAnswersWhetherTheCallEnded) {
    engine::LogCapture log;
    // True means the call returned normally.
    EXPECT_TRUE(engine::SafeCall("Hub", "a step", [] {}));
    EXPECT_FALSE(engine::SafeCall("Hub", "a step", [] { throw std::runtime_error("broke"); }));
    EXPECT_EQ(log.Count("[Hub] exception in a step: broke"), 1);
}

TEST(FailIf, LogsOnlyWhenTheConditionHolds) {
    engine::LogCapture log;
    // The result is the condition itself, so a caller can log and leave in one if.
    EXPECT_FALSE(engine::FailIf(false, "Ads", "never shown"));
    EXPECT_TRUE(engine::FailIf(true, "Ads", "ShowRewarded before initialisation"));
    EXPECT_FALSE(log.Contains("never shown"));
    EXPECT_EQ(log.Count("[Ads] ShowRewarded before initialisation"), 1);
}

}  // namespace
