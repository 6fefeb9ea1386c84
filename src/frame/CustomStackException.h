#pragma once
// An error rebuilt from a message and a stack text captured elsewhere (a log line), so that it can
// be reported as a non-fatal crash.

#include <stdexcept>
#include <string>

namespace kl {

class CustomStackException : public std::runtime_error {
public:
    CustomStackException(std::string stackTrace, std::string message)
        : std::runtime_error(message), stackTrace(std::move(stackTrace)), message(std::move(message)) {}

    // The message, a line break, then the stack text.
    std::string ToString() const {
        std::string out;
        out.reserve(message.size() + stackTrace.size() + 1);
        out += message;
        out += '\n';
        out += stackTrace;
        return out;
    }
    const std::string& Message() const { return message; }
    const std::string& StackTrace() const { return stackTrace; }

    const std::string stackTrace;
    const std::string message;
};

}  // namespace kl
