/*
 * Decides which game user a request acts for, from one required token and one optional token, and
 * checks the pair against the stored links.
 */
#include "RequestAuth.h"

#include "Http.h"

namespace studio {

std::optional<std::string> RequestAuth::GameUser(const httplib::Request& req, httplib::Response& res) const {
    std::string reason;
    auto gameUid = identity_.VerifyIdToken(IdentityService::GAME_PROJECT, req.get_header_value(GAME_TOKEN_HEADER), reason);
    if (!gameUid) {
        http::SendError(res, 401, "unauthenticated", reason);
        return std::nullopt;
    }
    // Without the second header the game token alone decides.
    if (!req.has_header(CROSS_APP_TOKEN_HEADER)) return gameUid;
    auto crossUid = identity_.VerifyIdToken(IdentityService::AUTH_PROJECT, req.get_header_value(CROSS_APP_TOKEN_HEADER), reason);
    if (!crossUid) {
        http::SendError(res, 401, "unauthenticated", "cross-app " + reason);
        return std::nullopt;
    }
    auto session = database_.Open();
    auto query = session.Prepare("SELECT game_uid FROM game_links WHERE cross_uid = ?");
    query.Bind(1, *crossUid);
    // Only a link to a different game user is refused. A cross-app user with no row in game_links
    // passes, and no link is created here.
    if (query.Step() && query.Text(0) != *gameUid) {
        http::SendError(res, 403, "forbidden", "cross-app user belongs to another game user");
        return std::nullopt;
    }
    return gameUid;
}

}  // namespace studio
