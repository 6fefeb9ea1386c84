#pragma once
// A game-server call that ended without a 2xx answer: the HTTP status, 0 when no answer came.
// Client errors are 300 to 499 except 404; everything else (0, 404, 5xx) is a server error.

#include <cstdint>
#include <stdexcept>

namespace game {

class HttpRequestException : public std::runtime_error {
public:
    // A 2xx status is no failure: refused with std::invalid_argument.
    explicit HttpRequestException(std::int64_t errorCode);

    std::int64_t ErrorCode() const { return errorCode_; }
    bool IsClientError() const { return errorCode_ >= 300 && errorCode_ <= 499 && errorCode_ != 404; }
    bool IsServerError() const { return !IsClientError(); }

private:
    std::int64_t errorCode_;
};

}  // namespace game
