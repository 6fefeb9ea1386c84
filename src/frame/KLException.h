#pragma once
// The failure of the framework's asynchronous operations: a message, a status code and an optional
// inner failure. Promises of the framework are rejected with it as a rule.

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kl {

enum class KLStatusCode : int32_t {
    OK = 0,
    ERROR_NO_INTERNET = 1,
    ERROR_OPERATION = 2,
    OPERATION_CANCELLED = 3,
    FILE_NOT_FOUND = 4,
};

// The code's name, as it is written into texts ("ERROR_OPERATION"); the number for an unknown value.
inline std::string ToString(KLStatusCode code) {
    switch (code) {
        case KLStatusCode::OK:
            return "OK";
        case KLStatusCode::ERROR_NO_INTERNET:
            return "ERROR_NO_INTERNET";
        case KLStatusCode::ERROR_OPERATION:
            return "ERROR_OPERATION";
        case KLStatusCode::OPERATION_CANCELLED:
            return "OPERATION_CANCELLED";
        case KLStatusCode::FILE_NOT_FOUND:
            return "FILE_NOT_FOUND";
    }
    return std::to_string(static_cast<int32_t>(code));
}

class KLException : public std::runtime_error {
public:
    KLException(const std::string& message, KLStatusCode code) : std::runtime_error(message), ErrorCode(code) {}
    KLException(const std::string& message, KLStatusCode code, std::exception_ptr inner)
        : std::runtime_error(message), ErrorCode(code), inner_(std::move(inner)) {}

    std::string Message() const { return what(); }
    // The failure this one wraps; null when there is none.
    const std::exception_ptr& InnerException() const noexcept { return inner_; }

    const KLStatusCode ErrorCode;

private:
    std::exception_ptr inner_;
};

// Event data for error notifications of the framework's public vocabulary.
struct ErrorEventArgs {
    ErrorEventArgs() = default;
    ErrorEventArgs(KLStatusCode statusCode, std::string errorMessage)
        : StatusCode(statusCode), ErrorMessage(std::move(errorMessage)) {}

    KLStatusCode StatusCode = KLStatusCode::OK;
    std::string ErrorMessage;
};

using ErrorEventHandler = std::function<void(const void* sender, const ErrorEventArgs& args)>;

}  // namespace kl
