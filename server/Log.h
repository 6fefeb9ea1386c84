#pragma once
// The server's own log: one line per message on standard error, safe from any thread.
// Standard output carries only the start-up line, which callers parse.

#include <string_view>

namespace studio {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, None = 4 };

class Log {
public:
    static void Debug(std::string_view message);
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);

    // Whether a line of this level is written; lets a caller skip building it.
    static bool Enabled(LogLevel level);
    static void SetLevel(LogLevel level);
    static bool ParseLevel(std::string_view text, LogLevel& out);
};

}  // namespace studio
