#pragma once
// Paths of the studio's authentication server.

namespace kl {

struct KLAuthConsts {
    static constexpr const char* API_VERSION = "v3";
    static constexpr const char* SERVICE_PATH = "/auth/v3/users";
    static constexpr const char* FACEBOOK_LOGIN_ACTION = "/actions/facebook/login";
    static constexpr const char* GAME_LOGIN_ACTION = "/actions/game-login";
};

}  // namespace kl
