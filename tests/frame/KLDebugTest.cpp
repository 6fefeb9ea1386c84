/*
 * Checks the debug log from the call that writes a line to the history and the crash reports made
 * from it. Lines written through KLDebug or engine::Log reach a registered handler, which stores
 * them by type and debug flag and queues errors as reports until the end of the frame. The build
 * configuration, handler, history and reporter are process-wide state, so two scope objects set
 * them up and reset them around a test. Further cases cover stack cleaning and logging from
 * several threads during reads.
 */
#include <gtest/gtest.h>

#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/BuildConfig.h"
#include "frame/DebugCodeColor.h"
#include "frame/KLDebug.h"
#include "frame/StackTraceSanitizer.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"

using kl::KLDebug;

namespace {

// Installs a build configuration with the given debug-logs flag, or none at all.
class DebugConfig {
public:
    // An empty optional also installs a finder that returns no configurations; clearing the
    // current one alone would let the regular lookup run and perhaps find one.
    explicit DebugConfig(std::optional<bool> debugLogs) {
        if (debugLogs) {
            kl::BuildConfig::SetCurrent(
                std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(nlohmann::json{{"debugLogs", *debugLogs}})));
        } else {
            kl::BuildConfig::SetFinder([] { return std::vector<kl::BuildConfig>{}; });
            kl::BuildConfig::SetCurrent(nullptr);
        }
    }
    // Both settings are global, so they are cleared even when a test leaves early on a failed
    // assertion.
    ~DebugConfig() {
        kl::BuildConfig::SetFinder(nullptr);
        kl::BuildConfig::SetCurrent(nullptr);
    }
};

// Attaches the handler for one test and leaves the history empty.
class HandlerScope {
public:
    // Empties what earlier tests may have left behind: history lines, queued reports and the stale
    // flag. Without that, the exact counts in the tests would depend on their order.
    HandlerScope() {
        KLDebug::RegisterLogHandler();
        KLDebug::ClearLogHistory();
        KLDebug::FlushCrashReports();
        KLDebug::TakeLogViewStale();
    }
    // The reporter is removed before the flush because it may capture locals of the test that are
    // already destroyed at this point. Reports still queued are then flushed without calling it.
    ~HandlerScope() {
        KLDebug::UnregisterLogHandler();
        KLDebug::SetCrashReporter(nullptr);
        KLDebug::FlushCrashReports();
    }
};

}  // namespace

TEST(KLDebug, ListFormWritesOnlyInDebugBuildsAndJoinsWithoutSeparator) {
    engine::LogCapture capture;
    {
        // With the flag off, the list form writes nothing while the plain form still does, so
        // "always" is the first captured line.
        DebugConfig config(false);
        KLDebug::Log({"loaded ", 3, " packs"});
        KLDebug::Log("always");
    }
    {
        DebugConfig config(true);
        // The pieces are joined as they are, so spaces have to be part of the strings; the null
        // adds nothing.
        KLDebug::Log({"loaded ", 3, " packs in ", 0.5, nullptr, " s"});
    }
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"always", "loaded 3 packs in 0.5 s"}));
}

TEST(KLDebug, MissingConfigurationMeansNotDebugAndIsReportedOnce) {
    engine::LogCapture capture;
    DebugConfig config(std::nullopt);
    EXPECT_FALSE(KLDebug::IsDebug());
    // Asks again, and the Log call below needs the flag as well, yet the failed lookup may be
    // reported just once.
    EXPECT_FALSE(KLDebug::IsDebug());
    EXPECT_NO_THROW(KLDebug::Log({"gated"}));
    EXPECT_EQ(capture.Count("Could not find any BuildConfig"), 1);
    EXPECT_FALSE(capture.Contains("gated"));
}

TEST(KLDebug, LevelsAndAssert) {
    engine::LogCapture capture;
    KLDebug::LogWarning("w", 3);
    KLDebug::LogError("e");
    KLDebug::LogColor("c", kl::DebugCodeColor::ANALYTICS);
    // A true condition writes nothing, so the five calls produce four lines.
    KLDebug::Assert(true, "not written");
    KLDebug::Assert(false, "written");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].type, engine::LogType::Warning);
    EXPECT_EQ(lines[1].type, engine::LogType::Error);
    EXPECT_EQ(lines[2].type, engine::LogType::Log);
    EXPECT_EQ(lines[3].type, engine::LogType::Error);
    EXPECT_EQ(lines[3].message, "written");
}

TEST(KLDebug, HandlerFillsHistoryByTypeAndDebugFlag) {
    engine::LogCapture capture;
    HandlerScope handler;
    {
        // Without the debug flag the handler keeps the error and drops the info and the warning.
        // The flag counts when a line is written, so changing it later does not bring them back.
        DebugConfig config(false);
        engine::Log::Info("info hidden");
        engine::Log::Warning("warning hidden");
        engine::Log::Error("error kept");
    }
    {
        DebugConfig config(true);
        engine::Log::Info("info kept");
        engine::Log::Warning("warning kept");
        engine::Log::Write(engine::LogType::Exception, "exception kept");
    }
    auto history = KLDebug::GetLogHistory(100);
    ASSERT_TRUE(history.has_value());
    ASSERT_EQ(history->size(), 4u);
    // An entry is wrapped in a colour tag and holds the time in brackets, then the message and a
    // space before the closing tag. The groups capture colour, time and message.
    const std::regex entry(R"(<color=(#[0-9a-f]+)>\[(\d\d:\d\d:\d\d)\] (.*) </color>)");
    const std::pair<const char*, std::string_view> expected[] = {
        {"error kept", kl::DebugCodeColor::ERROR},
        {"info kept", kl::DebugCodeColor::DEFAULT},
        {"warning kept", kl::DebugCodeColor::WARNING},
        {"exception kept", kl::DebugCodeColor::ERROR},
    };
    for (size_t i = 0; i < 4; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match((*history)[i], m, entry)) << (*history)[i];
        EXPECT_EQ(m[1].str(), expected[i].second);
        EXPECT_EQ(m[3].str(), expected[i].first);
    }
    // Taking the flag returns it and clears it in one step, so the next query is false.
    EXPECT_TRUE(KLDebug::TakeLogViewStale());
    EXPECT_FALSE(KLDebug::IsLogViewStale());
    // A limited request returns the newest lines, still oldest first: the last 2 of 4 start at
    // index 2.
    EXPECT_EQ(KLDebug::GetLogHistory(2)->front(), (*history)[2]);
}

TEST(KLDebug, HistoryKeepsTheLastThousandOldestFirst) {
    engine::LogCapture capture;
    HandlerScope handler;
    DebugConfig config(true);
    for (int i = 0; i < 1005; ++i) engine::Log::Info("line " + std::to_string(i));
    EXPECT_EQ(KLDebug::LogCount(), KLDebug::LOG_HISTORY_CAPACITY);
    auto all = KLDebug::GetLogHistory(5000);
    ASSERT_EQ(all->size(), 1000u);
    EXPECT_NE(all->front().find("] line 5 "), std::string::npos);
    EXPECT_NE(all->back().find("] line 1004 "), std::string::npos);
    KLDebug::ClearLogHistory();
    EXPECT_EQ(KLDebug::LogCount(), 0);
    EXPECT_TRUE(KLDebug::GetLogHistory(3)->empty());
}

TEST(KLDebug, ErrorsBecomeCrashReportsDeliveredAtTheEndOfTheFrame) {
    engine::LogCapture capture;
    HandlerScope handler;
    DebugConfig config(false);
    std::vector<std::pair<std::string, std::string>> reports;
    KLDebug::SetCrashReporter([&](const kl::CustomStackException& report) {
        reports.emplace_back(report.Message(), report.StackTrace());
        // The reporter runs outside the log's lock, so it may log itself.
        engine::Log::Info("reported");
    });
    engine::Log::Write(engine::LogType::Error, "broken",
                       "engine.Log:Error (msg)\nKLMoxel.KLDebug:LogError (msg)\nGame.Pack:Open ()\nGame.Home:Tap ()");
    engine::Log::Warning("not a report");
    // Nothing is delivered while the line is being written: the error waits in the queue, and the
    // warning is not queued at all.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(KLDebug::PendingCrashReports(), 1);
    engine::RunFrameHooks(engine::FramePhase::EndOfFrame);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "broken");
    // The two leading logging frames are cut, so the report starts at the code that raised the
    // error.
    EXPECT_EQ(reports[0].second, "Game.Pack:Open ()\nGame.Home:Tap ()");
    EXPECT_TRUE(capture.Contains("reported"));
}

// Everything up to and including the last logging frame is removed, and a stack without such a
// frame comes back unchanged.
TEST(KLDebug, StackCleaning) {
    struct Case {
        const char* stack;
        const char* cleaned;
    };
    const Case cases[] = {
        {"A:B ()\nC:D ()", "A:B ()\nC:D ()"},
        {"KLMoxel.Extensions:LogError (x)\nGame.A:B ()", "Game.A:B ()"},
        // the latest logging frame wins, whatever the prefix order
        {"KLMoxel.KLDebug:LogError ()\nKLMoxel.Extensions:LogError ()\nGame.A:B ()", "Game.A:B ()"},
        // a logging frame on the last line has no line after it
        {"Game.A:B ()\nKLMoxel.KLDebug:LogError ()", "Game.A:B ()\nKLMoxel.KLDebug:LogError ()"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kl::StackTraceSanitizer::ClearStack(c.stack), c.cleaned);
}

TEST(KLDebugThreads, WorkersLogIntoTheHistoryWhileTheMainThreadReadsIt) {
    engine::LogCapture capture;
    HandlerScope handler;
    DebugConfig config(true);
    constexpr int THREADS = 6;
    constexpr int LINES = 300;
    // The extra count is for the main thread, so its reads start together with the workers'
    // writes.
    std::latch start(THREADS + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < LINES; ++i) {
                // True for i = 0, 50, 100, 150, 200 and 250, which makes six errors per worker.
                if (i % 50 == 0) {
                    engine::Log::Error("worker " + std::to_string(t) + " failed");
                } else {
                    engine::Log::Info("worker " + std::to_string(t));
                }
            }
        });
    }
    start.arrive_and_wait();
    int reads = 0;
    while (reads < 200) {
        auto history = KLDebug::GetLogHistory(10);
        ASSERT_TRUE(history.has_value());
        KLDebug::TakeLogViewStale();
        ++reads;
    }
    for (auto& w : workers) w.join();
    // Six workers write 300 lines each, 1800 in total, so the history of 1000 must be full
    // whatever the interleaving.
    EXPECT_EQ(KLDebug::LogCount(), KLDebug::LOG_HISTORY_CAPACITY);
    // No end-of-frame hook has run, so all 6 * 6 = 36 reports are still waiting.
    EXPECT_EQ(KLDebug::PendingCrashReports(), THREADS * (LINES / 50));
}
