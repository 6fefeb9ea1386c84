/*
 * Stores one push token per game user and looks it up again. The request path authenticates,
 * checks the body and then writes, while TokenOf reads for callers inside the server and does no
 * authentication.
 */
#include "PushService.h"

#include "Http.h"

namespace studio {

using http::Json;

void PushService::RegisterToken(const httplib::Request& req, httplib::Response& res) {
    auto uid = auth_.GameUser(req, res);
    if (!uid) return;
    auto body = http::ReadObject(req, res, false);
    if (!body) return;
    bool ok = true;
    auto token = http::StringMember(*body, "firebase_token", 4096, res, ok);
    if (!ok) return;
    // An absent member leaves ok true, so it needs its own answer.
    if (!token) return http::SendError(res, 400, "invalid-argument", "member firebase_token missing");
    auto session = database_.Open();
    // A new registration replaces the user's earlier token and its time, so an older device's
    // token is forgotten.
    session
        .Prepare(
            "INSERT INTO push_tokens (uid, token, updated) VALUES (?, ?, ?) "
            "ON CONFLICT (uid) DO UPDATE SET token = excluded.token, updated = excluded.updated")
        .Bind(1, *uid)
        .Bind(2, *token)
        .Bind(3, clock_.Now())
        .Run();
    http::SendJson(res, 200, Json{{"registered", true}});
}

// Gives none when the user has never registered a token.
std::optional<std::string> PushService::TokenOf(const std::string& uid) {
    auto session = database_.Open();
    auto query = session.Prepare("SELECT token FROM push_tokens WHERE uid = ?");
    query.Bind(1, uid);
    if (!query.Step()) return std::nullopt;
    return query.Text(0);
}

void PushService::Register(Router& router) {
    router.Post("/push/v2/user/me/register-token",
                [this](const httplib::Request& req, httplib::Response& res) { RegisterToken(req, res); });
}

}  // namespace studio
