/*
 * Signs players in along a chain of two links: social_links leads from a social id to a cross-app
 * uid, and game_links from there to a game uid. FacebookLogin finds or creates the first link and
 * GameLogin the second, each in one transaction, and both answer with a custom token for the user
 * found. GameLogin asks for an ID token of the cross-app user, so that user must be signed in
 * first. Lookup only reads, following both links at once.
 */
#include "StudioAuthApi.h"

#include "Http.h"
#include "Log.h"
#include "RequestAuth.h"

namespace studio {

using http::Json;

namespace {

// The error text in Lookup spells this number out, so change both together.
constexpr size_t MAX_LOOKUP_IDS = 50;

// Gives none for a cross-app user who has not yet been through GameLogin.
std::optional<std::string> LinkedGameUser(Database::Session& session, const std::string& crossUid) {
    auto query = session.Prepare("SELECT game_uid FROM game_links WHERE cross_uid = ?");
    query.Bind(1, crossUid);
    if (!query.Step()) return std::nullopt;
    return query.Text(0);
}

}  // namespace

void StudioAuthApi::Lookup(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("fb_ids")) return http::SendError(res, 400, "invalid-argument", "query fb_ids missing");
    auto ids = http::ParseIdList(req.get_param_value("fb_ids"));
    if (!ids || ids->empty() || ids->size() > MAX_LOOKUP_IDS) {
        return http::SendError(res, 400, "invalid-argument", "fb_ids must name 1 to 50 ids");
    }
    // The ids are checked before the first query, so one malformed id refuses the whole list and
    // no partial answer is sent.
    for (const auto& id : *ids) {
        if (!http::IsSocialId(id)) return http::SendError(res, 400, "invalid-argument", "malformed id in fb_ids");
    }
    // Starts as an object, so that a lookup without hits answers {} and not null.
    Json answer = Json::object();
    auto session = database_.Open();
    for (const auto& id : *ids) {
        // The join needs both links: a person who has used FacebookLogin but not GameLogin gives
        // no row and is left out of the answer. An id named twice just sets the same member again.
        auto query = session.Prepare(
            "SELECT g.game_uid FROM social_links s JOIN game_links g ON g.cross_uid = s.cross_uid WHERE s.social_id = ?");
        query.Bind(1, id);
        if (query.Step()) answer[id] = Json{{"gameId", query.Text(0)}};
    }
    http::SendJson(res, 200, answer);
}

void StudioAuthApi::FacebookLogin(const httplib::Request& req, httplib::Response& res) {
    auto body = http::ReadObject(req, res, false);
    if (!body) return;
    bool ok = true;
    auto token = http::StringMember(*body, "token", 512, res, ok);
    // Here the answer has already been sent by StringMember; a token that is absent or empty is
    // answered separately below.
    if (!ok) return;
    if (!token || token->empty()) return http::SendError(res, 400, "invalid-argument", "member token missing");
    auto social = social_.VerifyAccessToken(*token);
    if (!social) return http::SendError(res, 401, "unauthenticated", "access token unknown, revoked or expired");

    std::string crossUid;
    {
        auto session = database_.Open();
        // Search and creation share one transaction, so the account and its link are stored
        // together or not at all.
        Database::Transaction tx(session);
        auto query = session.Prepare("SELECT cross_uid FROM social_links WHERE social_id = ?");
        query.Bind(1, social->userId);
        if (query.Step()) {
            crossUid = query.Text(0);
        } else {
            crossUid = IdentityService::NewUid();
            IdentityService::CreateAccount(session, IdentityService::AUTH_PROJECT, crossUid, false, "custom", clock_.Now());
            session.Prepare("INSERT INTO social_links (social_id, cross_uid) VALUES (?, ?)")
                .Bind(1, social->userId)
                .Bind(2, crossUid)
                .Run();
        }
        tx.Commit();
    }
    // Minted after the commit, so the token names an account that is already stored.
    http::SendJson(res, 200,
                   Json{{"token", identity_.MintCustomToken(IdentityService::AUTH_PROJECT, crossUid)}, {"userId", crossUid}});
}

void StudioAuthApi::GameLogin(const httplib::Request& req, httplib::Response& res) {
    std::string pathUid = req.matches[1];
    if (!http::IsUserId(pathUid)) return http::SendError(res, 400, "invalid-argument", "malformed user id");
    std::string reason;
    auto crossUid =
        identity_.VerifyIdToken(IdentityService::AUTH_PROJECT, req.get_header_value(RequestAuth::CROSS_APP_TOKEN_HEADER), reason);
    if (!crossUid) return http::SendError(res, 401, "unauthenticated", "cross-app " + reason);
    // The uid in the path gives no right by itself; it must match the user proven by the token.
    if (*crossUid != pathUid) return http::SendError(res, 403, "forbidden", "cross-app token of another user");
    std::optional<std::string> currentGameUid;
    // The game token is optional, but one that is sent and fails is refused. Ignoring it would
    // give the player a new game user instead of the present one.
    if (req.has_header(RequestAuth::GAME_TOKEN_HEADER)) {
        currentGameUid =
            identity_.VerifyIdToken(IdentityService::GAME_PROJECT, req.get_header_value(RequestAuth::GAME_TOKEN_HEADER), reason);
        if (!currentGameUid) return http::SendError(res, 401, "unauthenticated", reason);
    }
    // The body's content is not used; a malformed one is refused here, before anything is changed.
    if (!http::ReadObject(req, res, true)) return;

    std::string gameUid;
    {
        auto session = database_.Open();
        Database::Transaction tx(session);
        // An existing link wins over the game token sent along, so a person gets the same game
        // user on a second device.
        if (auto linked = LinkedGameUser(session, *crossUid)) {
            gameUid = *linked;
        } else {
            bool adopt = false;
            if (currentGameUid) {
                auto owner = session.Prepare("SELECT 1 FROM game_links WHERE game_uid = ?");
                owner.Bind(1, *currentGameUid);
                // A game user may be adopted only while nobody is linked to it. If A already owns
                // g1 and B signs in with a token of g1, B gets a new game user and g1 stays with
                // A.
                adopt = !owner.Step();
            }
            if (adopt) {
                // The player's installation user becomes the person's game user.
                gameUid = *currentGameUid;
                // The uid does not change, so what is stored under it stays with the player; only
                // the account's kind does.
                session.Prepare("UPDATE accounts SET anonymous = 0, provider = 'custom' WHERE project = ? AND uid = ?")
                    .Bind(1, IdentityService::GAME_PROJECT)
                    .Bind(2, gameUid)
                    .Run();
            } else {
                gameUid = IdentityService::NewUid();
                IdentityService::CreateAccount(session, IdentityService::GAME_PROJECT, gameUid, false, "custom", clock_.Now());
            }
            // Adopted and new users are both linked here, so the next GameLogin takes the first
            // branch.
            session.Prepare("INSERT INTO game_links (cross_uid, game_uid) VALUES (?, ?)")
                .Bind(1, *crossUid)
                .Bind(2, gameUid)
                .Run();
        }
        tx.Commit();
    }
    http::SendJson(res, 200,
                   Json{{"token", identity_.MintCustomToken(IdentityService::GAME_PROJECT, gameUid)}, {"userId", gameUid}});
}

void StudioAuthApi::Register(Router& router) {
    // Turns a pointer to a member function into a handler that calls it on this object, which must
    // therefore outlive the router's use of it.
    auto bind = [this](auto member) {
        return [this, member](const httplib::Request& req, httplib::Response& res) { (this->*member)(req, res); };
    };
    router.Get("/auth/v3/users", bind(&StudioAuthApi::Lookup));
    router.Post("/auth/v3/users/actions/facebook/login", bind(&StudioAuthApi::FacebookLogin));
    // The group matches a single path segment, which GameLogin reads as matches[1].
    router.Post(R"(/auth/v3/users/([^/]+)/actions/game-login)", bind(&StudioAuthApi::GameLogin));
}

}  // namespace studio
