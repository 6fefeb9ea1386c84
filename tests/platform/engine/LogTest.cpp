/*
 * Tests the log through LogCapture, which collects the lines written while it exists. The cases
 * cover the type given to each line, the debug level filter and writing from many threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/engine/Log.h"

TEST(Log, CaptureSeesEveryLevelAndType) {
    engine::LogCapture capture;
    engine::Log::Info("hello");
    engine::Log::Warning("careful");
    engine::Log::Error("broken");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].type, engine::LogType::Log);
    EXPECT_EQ(lines[1].type, engine::LogType::Warning);
    EXPECT_EQ(lines[2].type, engine::LogType::Error);
    EXPECT_TRUE(capture.HasErrors());
}

TEST(Log, DebugLinesOnlyAtDebugLevel) {
    engine::LogCapture capture;
    engine::Log::SetLevel(engine::LogLevel::Info);
    engine::Log::Debug("hidden");
    engine::Log::SetLevel(engine::LogLevel::Debug);
    engine::Log::Debug("shown");
    // The level is set through the log itself and not the capture, so it would outlast this test
    // and let debug lines into later ones.
    engine::Log::SetLevel(engine::LogLevel::Info);
    EXPECT_FALSE(capture.Contains("hidden"));
    EXPECT_TRUE(capture.Contains("shown"));
}

TEST(LogThreads, WritersOnManyThreadsLoseNoLine) {
    engine::LogCapture capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([] {
            for (int i = 0; i < 200; ++i) engine::Log::Info("line");
        });
    }
    // Counting waits for every writer to finish: 8 threads with 200 lines each make 1600.
    for (auto& w : writers) w.join();
    EXPECT_EQ(capture.Count("line"), 1600);
}
