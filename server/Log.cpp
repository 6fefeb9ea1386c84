/*
 * Filters log lines by one threshold shared by the whole process and prints those that pass. The
 * four level methods supply Write with a level and tag, and SetLevel changes the threshold that
 * both Write and Enabled read.
 */
#include "Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace studio {
namespace {

// Atomic, so the level can change while other threads log without taking writeMutex.
std::atomic<LogLevel> level{LogLevel::Info};
std::mutex writeMutex;

void Write(LogLevel lineLevel, const char* tag, std::string_view message) {
    if (lineLevel < level.load()) return;
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    // Gives UTC, and fills a local struct so that threads do not share a buffer.
    gmtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%H:%M:%S", &parts);
    std::lock_guard lock(writeMutex);
    // A string_view need not end in a zero byte, so its length is passed as the precision.
    std::fprintf(stderr, "%s [studio-server] %s %.*s\n", stamp, tag, static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

}  // namespace

void Log::Debug(std::string_view message) { Write(LogLevel::Debug, "debug", message); }
void Log::Info(std::string_view message) { Write(LogLevel::Info, "info", message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, "warning", message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, "error", message); }

bool Log::Enabled(LogLevel lineLevel) { return lineLevel >= level.load(); }
void Log::SetLevel(LogLevel newLevel) { level.store(newLevel); }

// Accepts exact lower-case names only; on false, out is unchanged.
bool Log::ParseLevel(std::string_view text, LogLevel& out) {
    if (text == "debug")
        out = LogLevel::Debug;
    else if (text == "info")
        out = LogLevel::Info;
    else if (text == "warning")
        out = LogLevel::Warning;
    else if (text == "error")
        out = LogLevel::Error;
    else if (text == "none")
        out = LogLevel::None;
    else
        return false;
    return true;
}

}  // namespace studio
