/*
 * Signs users up and in, and issues and checks the signed tokens that name them. A request enters
 * through the wrapper built in Register, which settles the project before the handler runs.
 * Sign-up, custom sign-in and refresh all end in IssueTokens, which writes through the caller's
 * session, so a caller that opened a transaction has to commit before it answers. VerifyIdToken is
 * the way back, from a token to a uid, and Me uses it too. Lasting state is in the database; the
 * set of accounts already seen is shared between threads under knownMutex_.
 */
#include "IdentityService.h"

#include "Crypto.h"
#include "Http.h"

namespace studio {

using http::Json;

namespace {

constexpr size_t MAX_TOKEN_TEXT = 8192;

}  // namespace

// Database, signer and clock are held by reference, so they must outlive the service.
IdentityService::IdentityService(Database& database, const TokenSigner& signer, const Clock& clock, int64_t idTokenSeconds)
    : database_(database), signer_(signer), clock_(clock), idTokenSeconds_(idTokenSeconds) {}

bool IdentityService::IsProject(std::string_view project) { return project == GAME_PROJECT || project == AUTH_PROJECT; }

std::string IdentityService::NewUid() { return Crypto::RandomId(28); }

void IdentityService::CreateAccount(Database::Session& session, std::string_view project, std::string_view uid, bool anonymous,
                                    std::string_view provider, int64_t now) {
    // The flag is stored as 1 or 0, and readers turn it back with Int(...) != 0.
    session.Prepare("INSERT INTO accounts (project, uid, anonymous, provider, created) VALUES (?, ?, ?, ?, ?)")
        .Bind(1, project)
        .Bind(2, uid)
        .Bind(3, anonymous ? 1 : 0)
        .Bind(4, provider)
        .Bind(5, now)
        .Run();
}

bool IdentityService::AccountExists(Database::Session& session, std::string_view project, std::string_view uid) {
    auto query = session.Prepare("SELECT 1 FROM accounts WHERE project = ? AND uid = ?");
    query.Bind(1, project).Bind(2, uid);
    return query.Step();
}

// The signature is checked before any claim is believed, and the account lookup comes last because
// it may need the database. The reason is written just on failure; on success the caller's string
// stays as it was.
std::optional<std::string> IdentityService::VerifyIdToken(std::string_view project, std::string_view token,
                                                          std::string& reason) const {
    if (token.empty()) {
        reason = "identity token missing";
        return std::nullopt;
    }
    auto payload = signer_.Verify(token);
    // Custom tokens come from the same signer, so the typ claim is what keeps one from passing as
    // an identity token. Each contains() must stand before its [] access, which would otherwise
    // insert a null member into the payload.
    if (!payload || payload->value("typ", "") != "id" || !payload->contains("sub") || !(*payload)["sub"].is_string() ||
        !payload->contains("exp") || !(*payload)["exp"].is_number_integer()) {
        reason = "identity token malformed or badly signed";
        return std::nullopt;
    }
    if (payload->value("aud", "") != project) {
        reason = "identity token of another project";
        return std::nullopt;
    }
    // The exp second itself is already too late: issued at 1000 with a lifetime of 3600, a token
    // passes at 4599 and is refused at 4600.
    if ((*payload)["exp"].get<int64_t>() <= clock_.Now()) {
        reason = "identity token expired";
        return std::nullopt;
    }
    std::string uid = (*payload)["sub"].get<std::string>();
    if (!KnownAccount(project, uid)) {
        reason = "identity token of an unknown user";
        return std::nullopt;
    }
    return uid;
}

// A miss is not remembered, so an account created later is found by the next call. Two threads may
// both miss and query the same account; the second insert then changes nothing.
bool IdentityService::KnownAccount(std::string_view project, std::string_view uid) const {
    std::string key = std::string(project) + "/" + std::string(uid);
    {
        // Readers share the lock, and the block ends it before the query. It must be released
        // before the exclusive lock below, since a shared_mutex cannot be upgraded and the thread
        // would wait for itself.
        std::shared_lock lock(knownMutex_);
        if (known_.count(key) != 0) return true;
    }
    {
        // A session never waits inside another's transaction: what it finds is committed.
        auto session = database_.Open();
        if (!AccountExists(session, project, uid)) return false;
    }
    std::unique_lock lock(knownMutex_);
    known_.insert(std::move(key));
    return true;
}

// Doesn't look the account up; SignInWithCustomToken does that when the token is used. The user is
// named in "uid" here, but in "sub" in identity tokens. The random jti makes two tokens minted in
// the same second differ.
std::string IdentityService::MintCustomToken(std::string_view project, std::string_view uid) const {
    int64_t now = clock_.Now();
    return signer_.Sign(Json{{"typ", "custom"},
                             {"aud", project},
                             {"uid", uid},
                             {"iat", now},
                             {"exp", now + CUSTOM_TOKEN_SECONDS},
                             {"jti", Crypto::RandomToken(9)}});
}

// An empty refreshToken asks for a new one, which is stored; any other value is returned unchanged
// and nothing is written. The anonymous flag goes into the answer but not into the signed token,
// so Me reads it from the table.
Json IdentityService::IssueTokens(Database::Session& session, const std::string& project, const std::string& uid, bool anonymous,
                                  const std::string& refreshToken) {
    int64_t now = clock_.Now();
    std::string refresh = refreshToken;
    if (refresh.empty()) {
        refresh = Crypto::RandomToken(32);
        // Only a hash is kept: the table alone gives no usable token.
        session.Prepare("INSERT INTO refresh_tokens (hash, project, uid, created) VALUES (?, ?, ?, ?)")
            .Bind(1, Crypto::Sha256Hex(refresh))
            .Bind(2, project)
            .Bind(3, uid)
            .Bind(4, now)
            .Run();
    }
    std::string idToken = signer_.Sign(Json{{"typ", "id"},
                                            {"iss", "studio-server"},
                                            {"aud", project},
                                            {"sub", uid},
                                            {"iat", now},
                                            {"exp", now + idTokenSeconds_},
                                            {"jti", Crypto::RandomToken(9)}});
    return Json{{"uid", uid},
                {"idToken", idToken},
                {"refreshToken", refresh},
                {"expiresIn", idTokenSeconds_},
                {"isAnonymous", anonymous}};
}

void IdentityService::SignUp(const std::string& project, const httplib::Request& req, httplib::Response& res) {
    if (!http::ReadObject(req, res, true)) return;
    std::string uid = NewUid();
    auto session = database_.Open();
    // Account and refresh token are written together: a failure between them would otherwise leave
    // an account whose user holds no token.
    Database::Transaction tx(session);
    CreateAccount(session, project, uid, true, "anonymous", clock_.Now());
    Json answer = IssueTokens(session, project, uid, true, {});
    // Commit comes before the answer, so the client gets no tokens whose rows failed to be stored.
    tx.Commit();
    http::SendJson(res, 200, answer);
}

void IdentityService::SignInWithCustomToken(const std::string& project, const httplib::Request& req, httplib::Response& res) {
    auto body = http::ReadObject(req, res, false);
    if (!body) return;
    // StringMember reports a bad member through ok and has the response at hand, so the handler
    // just returns. An absent member leaves ok true and is answered separately below.
    bool ok = true;
    auto token = http::StringMember(*body, "token", MAX_TOKEN_TEXT, res, ok);
    if (!ok) return;
    if (!token || token->empty()) return http::SendError(res, 400, "invalid-argument", "member token missing");
    auto payload = signer_.Verify(*token);
    if (!payload || payload->value("typ", "") != "custom" || !payload->contains("uid") || !(*payload)["uid"].is_string() ||
        !payload->contains("exp") || !(*payload)["exp"].is_number_integer()) {
        return http::SendError(res, 401, "unauthenticated", "custom token malformed or badly signed");
    }
    if (payload->value("aud", "") != project) {
        return http::SendError(res, 401, "unauthenticated", "custom token of another project");
    }
    if ((*payload)["exp"].get<int64_t>() <= clock_.Now()) {
        return http::SendError(res, 401, "unauthenticated", "custom token expired");
    }
    std::string uid = (*payload)["uid"].get<std::string>();
    auto session = database_.Open();
    Database::Transaction tx(session);
    // Leaving here without a commit loses nothing, as no row has been written yet.
    if (!AccountExists(session, project, uid)) {
        return http::SendError(res, 401, "unauthenticated", "custom token of an unknown user");
    }
    Json answer = IssueTokens(session, project, uid, false, {});
    tx.Commit();
    http::SendJson(res, 200, answer);
}

void IdentityService::Refresh(const std::string& project, const httplib::Request& req, httplib::Response& res) {
    auto body = http::ReadObject(req, res, false);
    if (!body) return;
    bool ok = true;
    auto refresh = http::StringMember(*body, "refreshToken", MAX_TOKEN_TEXT, res, ok);
    if (!ok) return;
    // The empty case must end here: IssueTokens would take an empty string as a request for a new
    // refresh token.
    if (!refresh || refresh->empty()) {
        return http::SendError(res, 400, "invalid-argument", "member refreshToken missing");
    }
    auto session = database_.Open();
    // The table holds hashes, so the presented token is hashed to find its row. The join also
    // drops a token whose account is missing, and the project condition makes a token of one
    // project unknown in the other.
    auto query = session.Prepare(
        "SELECT r.uid, a.anonymous FROM refresh_tokens r JOIN accounts a ON a.project = r.project AND a.uid = r.uid "
        "WHERE r.hash = ? AND r.project = ?");
    query.Bind(1, Crypto::Sha256Hex(*refresh)).Bind(2, project);
    if (!query.Step()) return http::SendError(res, 401, "unauthenticated", "refresh token unknown or revoked");
    std::string uid = query.Text(0);
    bool anonymous = query.Int(1) != 0;
    // The same refresh token goes back to the client and stays valid until SignOut deletes its
    // row. No transaction is needed, since this path writes nothing.
    http::SendJson(res, 200, IssueTokens(session, project, uid, anonymous, *refresh));
}

void IdentityService::SignOut(const std::string& project, const httplib::Request& req, httplib::Response& res) {
    auto body = http::ReadObject(req, res, false);
    if (!body) return;
    bool ok = true;
    auto refresh = http::StringMember(*body, "refreshToken", MAX_TOKEN_TEXT, res, ok);
    if (!ok) return;
    if (!refresh) return http::SendError(res, 400, "invalid-argument", "member refreshToken missing");
    auto session = database_.Open();
    session.Prepare("DELETE FROM refresh_tokens WHERE hash = ? AND project = ?")
        .Bind(1, Crypto::Sha256Hex(*refresh))
        .Bind(2, project)
        .Run();
    // Sent even when no row matched, so signing out twice succeeds both times.
    http::SendJson(res, 200, Json::object());
}

void IdentityService::Me(const std::string& project, const httplib::Request& req, httplib::Response& res) {
    std::string reason;
    auto uid = VerifyIdToken(project, http::BearerToken(req), reason);
    if (!uid) return http::SendError(res, 401, "unauthenticated", reason);
    auto session = database_.Open();
    // VerifyIdToken may have answered from memory, so the row is read here for its columns.
    auto query = session.Prepare("SELECT anonymous, provider, created FROM accounts WHERE project = ? AND uid = ?");
    query.Bind(1, project).Bind(2, *uid);
    if (!query.Step()) return http::SendError(res, 401, "unauthenticated", "identity token of an unknown user");
    http::SendJson(
        res, 200,
        Json{{"uid", *uid}, {"isAnonymous", query.Int(0) != 0}, {"provider", query.Text(1)}, {"createdAt", query.Int(2)}});
}

void IdentityService::Register(Router& router) {
    using Member = void (IdentityService::*)(const std::string&, const httplib::Request&, httplib::Response&);
    // Wraps a handler with the project check they all need. The lambdas keep this, so the service
    // must outlive the routes.
    auto route = [this](Member member) {
        return [this, member](const httplib::Request& req, httplib::Response& res) {
            std::string project = req.matches[1];
            if (!IsProject(project)) return http::SendError(res, 404, "not-found", "unknown project");
            (this->*member)(project, req, res);
        };
    };
    // The group takes one path segment: /identity/v1/projects/game/signUp gives "game" as
    // matches[1].
    const std::string base = R"(/identity/v1/projects/([^/]+))";
    router.Post(base + "/signUp", route(&IdentityService::SignUp));
    router.Post(base + "/signInWithCustomToken", route(&IdentityService::SignInWithCustomToken));
    router.Post(base + "/token", route(&IdentityService::Refresh));
    router.Post(base + "/signOut", route(&IdentityService::SignOut));
    router.Get(base + "/accounts/me", route(&IdentityService::Me));
}

}  // namespace studio
