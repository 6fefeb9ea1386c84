/*
 * Holds the HTTP status of a failed call and refuses 200 to 299.
 */
#include "game/server/HttpRequestException.h"

#include <string>

namespace game {
namespace {

std::int64_t CheckedStatus(std::int64_t errorCode) {
    if (errorCode >= 200 && errorCode <= 299) {
        throw std::invalid_argument("HttpRequestException cannot carry the success status " + std::to_string(errorCode));
    }
    return errorCode;
}

}  // namespace

// Checked while the member is initialized, so 204 throws before an exception object exists, while
// 0, 199 and 300 are kept.
HttpRequestException::HttpRequestException(std::int64_t errorCode)
    : std::runtime_error("Exception of type 'HttpRequestException' was thrown."), errorCode_(CheckedStatus(errorCode)) {}

}  // namespace game
