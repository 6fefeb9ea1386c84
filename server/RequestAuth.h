#pragma once
// Identity headers of the studio API: which game user a request acts for.

#include "Database.h"
#include "IdentityService.h"

#include <httplib.h>

#include <optional>
#include <string>

namespace studio {

class RequestAuth {
public:
    static constexpr const char* GAME_TOKEN_HEADER = "X-Kelvo-Game-User-Id-Token";
    static constexpr const char* CROSS_APP_TOKEN_HEADER = "X-Kelvo-Cross-App-User-Id-Token";

    RequestAuth(const IdentityService& identity, Database& database) : identity_(identity), database_(database) {}

    // The game user named by the game-token header. A cross-app token, when sent, must be valid
    // and must not belong to another game user. Sends 401 or 403 and gives none otherwise.
    std::optional<std::string> GameUser(const httplib::Request& req, httplib::Response& res) const;

private:
    const IdentityService& identity_;
    Database& database_;
};

}  // namespace studio
