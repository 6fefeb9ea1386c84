#pragma once
// Misuse failures of the framework's operations: a bad argument, a missing argument, an argument
// out of its range. Each carries the parameter's name so that callers and tests can tell them apart.

#include <stdexcept>
#include <string>

namespace kl {

class ArgumentException : public std::invalid_argument {
public:
    explicit ArgumentException(const std::string& message, std::string paramName = {})
        : std::invalid_argument(Compose(message, paramName)), message_(message), paramName_(std::move(paramName)) {}

    // The message without the parameter suffix.
    const std::string& Message() const noexcept { return message_; }
    const std::string& ParamName() const noexcept { return paramName_; }

private:
    static std::string Compose(const std::string& message, const std::string& paramName) {
        if (paramName.empty()) return message;
        return message + " (Parameter '" + paramName + "')";
    }

    std::string message_;
    std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(std::string paramName, const std::string& message = "Value cannot be null.")
        : ArgumentException(message, std::move(paramName)) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(std::string paramName,
                                         const std::string& message = "Specified argument was out of the range of valid values.")
        : ArgumentException(message, std::move(paramName)) {}
};

}  // namespace kl
