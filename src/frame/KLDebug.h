#pragma once
// The framework's static logging facade over the platform log, the in-app log history that the
// debug overlay shows, and the capture of error lines as non-fatal crash reports.
//
// Log, LogWarning, LogError, LogColor and Assert are safe on any thread and never throw.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/CustomStackException.h"
#include "frame/FormatArg.h"
#include "platform/engine/Log.h"

namespace kl {

class KLDebug {
public:
    static constexpr int LOG_HISTORY_CAPACITY = 1000;
    static constexpr std::string_view LOG_TEMPLATE_STRING = "<color={0}>[{2}] {1} </color>";

    // Information level, always.
    static void Log(std::string_view text);
    // Only when IsDebug: the values' texts joined with no separator (a null value adds nothing).
    //   KLDebug::Log({"loaded ", count, " packs"});
    static void Log(std::initializer_list<FormatArg> values);
    // The stack level is accepted for callers' sake and not used.
    static void LogWarning(std::string_view text, int stackLevel = 0);
    static void LogError(std::string_view text, int stackLevel = 0);
    // Information level; the colour only matters to the log history's own entries.
    static void LogColor(std::string_view text, std::string_view colour);
    // Logs the text as an error when the condition is false; never throws, never stops.
    static void Assert(bool condition, std::string_view text, int stackLevel = 0);

    // The build configuration's debug-logs flag; false when the configuration is missing or
    // invalid (reported once, by the configuration).
    static bool IsDebug();

    // ---- log history ----
    static int LogCount();
    // The last `count` entries, oldest first; nothing while no history exists.
    static std::optional<std::vector<std::string>> GetLogHistory(int count);
    // Starts a new empty history.
    static void ClearLogHistory();
    // Set whenever an entry is added, from any thread; the debug overlay takes it once per frame
    // to know that its log view is stale.
    static bool IsLogViewStale();
    static bool TakeLogViewStale();

    // ---- the handler on the platform log ----
    // Attaches LogHandler to the platform log (once; later calls do nothing) and starts handing
    // captured crash reports to the reporter at the end of each frame.
    static void RegisterLogHandler();
    static void UnregisterLogHandler();
    // Adds history entries (every type while IsDebug, else only errors) and captures a crash report
    // for each error. Runs on the writing thread, under the platform log's lock.
    static void LogHandler(const std::string& message, const std::string& stackText, engine::LogType type);

    // ---- crash reports ----
    // The crash reporter's non-fatal entry point; set by the crash-reporting service. Reports are
    // captured on the logging thread and delivered on the main thread, outside the log's lock.
    using CrashReporter = std::function<void(const CustomStackException& report)>;
    static void SetCrashReporter(CrashReporter reporter);
    // Delivers the captured reports now (main thread); RegisterLogHandler does it every frame.
    static void FlushCrashReports();
    static int PendingCrashReports();
};

}  // namespace kl
