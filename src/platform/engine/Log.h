#pragma once
// The platform log: one line per message, safe to write from any thread.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The engine's own numbering of log types, handed to log hooks.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// Severity filter for what reaches standard error. Debug lines are the stand-ins' records.
enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, None = 4 };

class Log {
public:
    using Hook = std::function<void(const std::string& message, const std::string& stack, LogType type)>;

    static void Debug(std::string_view message);
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogType type, std::string_view message, std::string_view stack = {});

    // Lines below this level are not printed; hooks still see every line except debug ones
    // below the level.
    static void SetLevel(LogLevel level);
    static LogLevel GetLevel();
    static bool ParseLevel(std::string_view text, LogLevel& out);

    // Hooks run on the writing thread, under the log's lock: keep them short and never log
    // from inside one. Returns a token for RemoveHook.
    static int AddHook(Hook hook);
    static void RemoveHook(int token);

    // When false, nothing is printed (hooks still run). Tests switch printing off.
    static void SetPrintEnabled(bool enabled);
};

// Collects every line written while it lives; for tests.
class LogCapture {
public:
    struct Line {
        LogType type;
        std::string message;
    };
    explicit LogCapture(bool print = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    std::vector<std::string> Messages() const;
    // True when some line contains the text.
    bool Contains(std::string_view text) const;
    // Number of lines that contain the text.
    int Count(std::string_view text) const;
    bool HasErrors() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    int token_;
    bool previousPrint_;
};

}  // namespace engine
