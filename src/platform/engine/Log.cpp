/*
 * Turns each message into one prefixed line on standard error and hands it to the registered
 * hooks. The Log writers all end in Emit, which does both steps under one lock, so lines logged by
 * different threads do not mix and hooks see them in printed order. The level and the print switch
 * are atomics outside that lock. LogCapture is itself a hook that stores lines under its own mutex
 * and sets the print switch while it lives.
 */
#include "platform/engine/Log.h"
#include "platform/base/ResetRegistry.h"

#include <atomic>
#include <cstdio>
#include <map>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::map<int, Log::Hook> hooks;
    int nextToken = 1;
};

// Built on first use, so code that logs from another file's static initializer still finds a
// constructed mutex and map.
LogState& State() {
    static LogState state;
    return state;
}

std::atomic<LogLevel> g_level{LogLevel::Info};
std::atomic<bool> g_print{true};

const char* Prefix(LogType type) {
    switch (type) {
        case LogType::Error:
            return "E ";
        case LogType::Assert:
            return "A ";
        case LogType::Warning:
            return "W ";
        case LogType::Log:
            return "I ";
        case LogType::Exception:
            return "X ";
    }
    return "? ";
}

// Asserts and exceptions take the default and count as errors, so level Error still prints them
// and None filters them out.
LogLevel LevelOf(LogType type) {
    switch (type) {
        case LogType::Log:
            return LogLevel::Info;
        case LogType::Warning:
            return LogLevel::Warning;
        default:
            return LogLevel::Error;
    }
}

void Emit(LogType type, std::string_view message, std::string_view stack, bool debug) {
    LogLevel level = debug ? LogLevel::Debug : LevelOf(type);
    // Filtered debug lines stop here, before the lock, so hooks miss them too. Other filtered
    // lines go on: at level Warning an Info message (1 >= 2 is false) is not printed but still
    // reaches the hooks.
    if (debug && g_level.load() > LogLevel::Debug) return;
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (g_print.load() && level >= g_level.load()) {
        std::string line = std::string(debug ? "D " : Prefix(type));
        line.append(message);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (!state.hooks.empty()) {
        std::string text(message);
        std::string trace(stack);
        // The map is ordered by token, so hooks run in the order they were added. Debug lines
        // arrive typed as LogType::Log.
        for (auto& [token, hook] : state.hooks) {
            try {
                hook(text, trace, type);
            } catch (...) {
                // A hook must never break the writer.
            }
        }
    }
}

}  // namespace

void Log::Debug(std::string_view message) { Emit(LogType::Log, message, {}, true); }
void Log::Info(std::string_view message) { Emit(LogType::Log, message, {}, false); }
void Log::Warning(std::string_view message) { Emit(LogType::Warning, message, {}, false); }
void Log::Error(std::string_view message) { Emit(LogType::Error, message, {}, false); }
void Log::Write(LogType type, std::string_view message, std::string_view stack) { Emit(type, message, stack, false); }

void Log::SetLevel(LogLevel level) { g_level.store(level); }
LogLevel Log::GetLevel() { return g_level.load(); }

// Matches the lower-case names exactly; for other text it returns false and leaves out unchanged.
bool Log::ParseLevel(std::string_view text, LogLevel& out) {
    static const std::pair<std::string_view, LogLevel> names[] = {{"debug", LogLevel::Debug},
                                                                  {"info", LogLevel::Info},
                                                                  {"warning", LogLevel::Warning},
                                                                  {"error", LogLevel::Error},
                                                                  {"none", LogLevel::None}};
    for (const auto& [name, level] : names) {
        if (name == text) {
            out = level;
            return true;
        }
    }
    return false;
}

int Log::AddHook(Hook hook) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    int token = state.nextToken++;
    state.hooks.emplace(token, std::move(hook));
    return token;
}

void Log::RemoveHook(int token) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.hooks.erase(token);
}

void Log::SetPrintEnabled(bool enabled) { g_print.store(enabled); }

LogCapture::LogCapture(bool print) : previousPrint_(g_print.load()) {
    g_print.store(print);
    token_ = Log::AddHook([this](const std::string& message, const std::string&, LogType type) {
        std::lock_guard lock(mutex_);
        lines_.push_back({type, message});
    });
}

LogCapture::~LogCapture() {
    // The hook captured this, so it must go before the members do; RemoveHook waits for a running
    // Emit. Nested captures must end in reverse order, or the last one restores the wrong print
    // setting.
    Log::RemoveHook(token_);
    g_print.store(previousPrint_);
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const auto& line : lines_) out.push_back(line.message);
    return out;
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

// Counts lines, not occurrences: "aa" adds one for "a". Empty text matches each line.
int LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& line : lines_) {
        if (line.message.find(text) != std::string::npos) ++n;
    }
    return n;
}

bool LogCapture::HasErrors() const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
        if (line.type == LogType::Error || line.type == LogType::Exception || line.type == LogType::Assert) return true;
    }
    return false;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

namespace {

// Registered hooks stay; their owners remove them.
void ForgetLog() {
    g_level.store(LogLevel::Info);
    g_print.store(true);
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_LOG{"Log", ForgetLog};

}  // namespace

}  // namespace engine
