/*
 * Writes lines to the platform log and, once RegisterLogHandler has attached its hook, gets them
 * back as they are written. LogHandler turns them into history entries and queues error lines as
 * crash reports, which FlushCrashReports hands to the reporter at the end of each frame. All of
 * this lives in one process-wide DebugState with separate locks for the history, the registration
 * and the crash queue; the functions here take them one after another, not nested.
 */
#include "frame/KLDebug.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>

#include "frame/BuildConfig.h"
#include "frame/CircularBuffer.h"
#include "frame/DebugCodeColor.h"
#include "frame/Extensions.h"
#include "frame/StackTraceSanitizer.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/FrameHooks.h"

namespace kl {
namespace {

// Reports wait here between the logging thread and the main thread; a storm of errors must not
// grow memory without bound.
constexpr size_t MAX_PENDING_CRASH_REPORTS = 100;

// The history is created by its first entry or by ClearLogHistory; until then it is null, which
// readers report as "no history". A logHookToken of 0 means that the handler is not attached.
struct DebugState {
    std::mutex historyMutex;
    std::unique_ptr<CircularBuffer<std::string>> history;
    std::atomic<bool> logViewStale{false};

    std::mutex handlerMutex;
    int logHookToken = 0;
    engine::FrameHookId frameHook = 0;

    std::mutex crashMutex;
    std::deque<CustomStackException> pendingCrashReports;
    KLDebug::CrashReporter reporter;
};

// A function-local static is built on first use, so logging during the static initialization of
// other files finds it ready.
DebugState& State() {
    static DebugState state;
    return state;
}

// True while this thread runs inside a platform-log hook, where logging again would deadlock.
thread_local bool t_inLogHook = false;

std::string LocalTimeOfDay() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // localtime_r fills the caller's own struct; localtime would share one static buffer among the
    // logging threads.
    localtime_r(&now, &local);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

void AddHistoryEntry(const std::string& message, std::string_view colour) {
    std::string entry;
    try {
        // The arguments follow the template's numbers, not its reading order: {0} colour, {1}
        // message, {2} time. At 9:05:07 the message "Hi" gives "[09:05:07] Hi " inside the colour
        // tag. If formatting throws, the entry is dropped and the history stays as it was.
        entry = Extensions::FormatInvariant(KLDebug::LOG_TEMPLATE_STRING, colour, message, LocalTimeOfDay());
    } catch (...) {
        return;
    }
    DebugState& state = State();
    {
        std::lock_guard lock(state.historyMutex);
        if (!state.history) state.history = std::make_unique<CircularBuffer<std::string>>(KLDebug::LOG_HISTORY_CAPACITY);
        state.history->Add(std::move(entry));
    }
    // Set after the entry is in, so a reader that sees the flag also finds the entry.
    state.logViewStale.store(true, std::memory_order_release);
}

void CaptureCrashReport(const std::string& message, const std::string& stackText) {
    DebugState& state = State();
    std::lock_guard lock(state.crashMutex);
    // The oldest report gives way: with 100 waiting, the next one pushes out the first.
    if (state.pendingCrashReports.size() >= MAX_PENDING_CRASH_REPORTS) state.pendingCrashReports.pop_front();
    state.pendingCrashReports.emplace_back(StackTraceSanitizer::ClearStack(stackText), message);
}

}  // namespace

void KLDebug::Log(std::string_view text) { engine::Log::Info(text); }

void KLDebug::Log(std::initializer_list<FormatArg> values) {
    // Returns before any value is turned into text, so a disabled call skips that cost.
    if (!IsDebug()) return;
    std::string line;
    for (const FormatArg& value : values) {
        try {
            line += value.ToString();
        } catch (...) {
            // A value that fails to convert shows as "?" and the rest of the line is still logged.
            line += '?';
        }
    }
    engine::Log::Info(line);
}

void KLDebug::LogWarning(std::string_view text, int) { engine::Log::Warning(text); }

void KLDebug::LogError(std::string_view text, int) { engine::Log::Error(text); }

void KLDebug::LogColor(std::string_view text, std::string_view) { engine::Log::Info(text); }

void KLDebug::Assert(bool condition, std::string_view text, int stackLevel) {
    if (!condition) LogError(text, stackLevel);
}

bool KLDebug::IsDebug() {
    // Inside a log hook the configuration must not be searched: the search may log.
    std::shared_ptr<const BuildConfig> config = t_inLogHook ? BuildConfig::TryGetCached() : BuildConfig::TryGet();
    return config && config->DebugLogs();
}

int KLDebug::LogCount() {
    DebugState& state = State();
    std::lock_guard lock(state.historyMutex);
    return state.history ? state.history->Count() : 0;
}

std::optional<std::vector<std::string>> KLDebug::GetLogHistory(int count) {
    DebugState& state = State();
    std::lock_guard lock(state.historyMutex);
    if (!state.history) return std::nullopt;
    int entries = state.history->Count();
    // With 10 entries, a count of 3 starts at 7, and a count of 50 gives -40, raised to 0, for the
    // whole history. A negative count starts at the end instead of being subtracted, which would
    // put the start past the last entry.
    int start = count < 0 ? entries : std::max(entries - count, 0);
    return state.history->GetInterval(start, entries).ToVector();
}

void KLDebug::ClearLogHistory() {
    DebugState& state = State();
    {
        std::lock_guard lock(state.historyMutex);
        // Replaced, not reset to null, so GetLogHistory returns an empty list afterwards and not
        // nullopt.
        state.history = std::make_unique<CircularBuffer<std::string>>(LOG_HISTORY_CAPACITY);
    }
    state.logViewStale.store(true, std::memory_order_release);
}

bool KLDebug::IsLogViewStale() { return State().logViewStale.load(std::memory_order_acquire); }

// Reading and clearing in one atomic step keeps an entry added in between from losing its mark.
bool KLDebug::TakeLogViewStale() { return State().logViewStale.exchange(false, std::memory_order_acq_rel); }

void KLDebug::RegisterLogHandler() {
    DebugState& state = State();
    std::lock_guard lock(state.handlerMutex);
    // A second hook would put each line into the history twice and queue each error twice.
    if (state.logHookToken != 0) return;
    state.logHookToken = engine::Log::AddHook(
        [](const std::string& message, const std::string& stack, engine::LogType type) { LogHandler(message, stack, type); });
    state.frameHook = engine::AddFrameHook(engine::FramePhase::EndOfFrame, [] { FlushCrashReports(); });
}

void KLDebug::UnregisterLogHandler() {
    DebugState& state = State();
    std::lock_guard lock(state.handlerMutex);
    if (state.logHookToken == 0) return;
    engine::Log::RemoveHook(state.logHookToken);
    engine::RemoveFrameHook(state.frameHook);
    state.logHookToken = 0;
    state.frameHook = 0;
}

void KLDebug::LogHandler(const std::string& message, const std::string& stackText, engine::LogType type) {
    // Marks the thread for the length of the handler, also when it leaves by an exception. The
    // previous value is restored, not false, so a nested call does not clear the mark of the outer
    // one.
    struct HookMark {
        bool previous = t_inLogHook;
        HookMark() { t_inLogHook = true; }
        ~HookMark() { t_inLogHook = previous; }
    } mark;
    try {
        // Must come after the mark is set, so that IsDebug uses the cached configuration only.
        bool debug = IsDebug();
        switch (type) {
            case engine::LogType::Error:
                // Captured whatever the debug flag says, and before the history entry, so a
                // failure while adding that entry cannot lose the report. Assert and Exception
                // lines below are not captured.
                CaptureCrashReport(message, stackText);
                AddHistoryEntry(message, DebugCodeColor::ERROR);
                break;
            case engine::LogType::Assert:
            case engine::LogType::Exception:
                if (debug) AddHistoryEntry(message, DebugCodeColor::ERROR);
                break;
            case engine::LogType::Warning:
                if (debug) AddHistoryEntry(message, DebugCodeColor::WARNING);
                break;
            default:
                if (debug) AddHistoryEntry(message, DebugCodeColor::DEFAULT);
                break;
        }
    } catch (...) {
        // The log's writer must never see a failure of ours.
    }
}

void KLDebug::SetCrashReporter(CrashReporter reporter) {
    DebugState& state = State();
    std::lock_guard lock(state.crashMutex);
    state.reporter = std::move(reporter);
}

void KLDebug::FlushCrashReports() {
    DebugState& state = State();
    {
        // Runs every frame; most have nothing to hand over, and need no queue of their own.
        std::lock_guard lock(state.crashMutex);
        if (state.pendingCrashReports.empty()) return;
    }
    std::deque<CustomStackException> reports;
    CrashReporter reporter;
    {
        std::lock_guard lock(state.crashMutex);
        // The swap empties the shared queue under the lock, and the reporter runs after its
        // release. A reporter that logs an error comes back through LogHandler to
        // CaptureCrashReport, which takes the same mutex and would block if it were still held
        // here.
        reports.swap(state.pendingCrashReports);
        reporter = state.reporter;
    }
    // Reports taken while no reporter is set are dropped here; they do not wait for a later one.
    if (!reporter) return;
    for (const CustomStackException& report : reports) {
        try {
            reporter(report);
        } catch (const std::exception& e) {
            // A warning and not an error: an error would be captured as a new report, and a
            // reporter that keeps failing would then feed itself frame after frame. The catch sits
            // inside the loop, so the remaining reports are still delivered.
            engine::Log::Warning(std::string("[KLDebug] crash reporter failed: ") + e.what());
        } catch (...) {
            engine::Log::Warning("[KLDebug] crash reporter failed");
        }
    }
}

int KLDebug::PendingCrashReports() {
    DebugState& state = State();
    std::lock_guard lock(state.crashMutex);
    return static_cast<int>(state.pendingCrashReports.size());
}

namespace {

void ForgetDebugState() {
    // Detached first, so that lines logged from here on do not refill what is cleared below.
    KLDebug::UnregisterLogHandler();
    DebugState& state = State();
    {
        std::lock_guard lock(state.historyMutex);
        // Back to null, the state before the first entry, unlike ClearLogHistory, which leaves an
        // empty buffer.
        state.history.reset();
    }
    state.logViewStale.store(false, std::memory_order_release);
    std::lock_guard lock(state.crashMutex);
    state.pendingCrashReports.clear();
    state.reporter = nullptr;
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_KLDEBUG{"KLDebug", [] { ForgetDebugState(); }};

}  // namespace

}  // namespace kl
