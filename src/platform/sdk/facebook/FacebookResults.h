#pragma once
// What the social-network stand-in hands back: the signed-in access token and the results of
// its login, Graph and app-request calls. Every result reaches its callback on the main thread,
// in the end-of-frame phase, never inside the call that asked.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sdk::facebook {

struct AccessToken {
    // A credential: never logged.
    std::string tokenString;
    std::string userId;
    std::chrono::system_clock::time_point expirationTime;
    std::vector<std::string> permissions;
    std::vector<std::string> declinedPermissions;
};

struct ResultBase {
    // Null when the call worked; the failure's text otherwise.
    std::optional<std::string> error;
    bool cancelled = false;
    // The answer's body; null when no answer came (no connection, time-out, aborted).
    std::optional<std::string> rawResult;
    // The answer's HTTP status; 0 without an answer.
    long httpStatus = 0;
};

struct LoginResult : ResultBase {
    // Set on a successful login only.
    std::optional<facebook::AccessToken> accessToken;
};

struct GraphResult : ResultBase {};

struct AppRequestResult : ResultBase {
    std::optional<std::string> requestId;
    // The recipients the request went to, in the order the service lists them.
    std::vector<std::string> to;
};

}  // namespace sdk::facebook
