#pragma once
// A network's own failure, with the network's error code; analytics send the code.

#include <stdexcept>
#include <string>

namespace kl {

class AdNetworkException : public std::runtime_error {
public:
    explicit AdNetworkException(std::string errorCode) : AdNetworkException(std::move(errorCode), std::string()) {}
    AdNetworkException(std::string errorCode, const std::string& errorMessage)
        : std::runtime_error(errorMessage), errorCode_(std::move(errorCode)) {}

    const std::string& ErrorCode() const noexcept { return errorCode_; }

private:
    std::string errorCode_;
};

}  // namespace kl
