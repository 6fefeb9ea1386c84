#pragma once
// Stand-in of the identity service: users of two projects ("game" and "authServer"), anonymous
// sign-up, sign-in with the custom tokens that the studio API mints, token refresh. The other
// services check their identity headers here.

#include "Clock.h"
#include "Database.h"
#include "TokenSigner.h"

#include "Router.h"

#include <httplib.h>

#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace studio {

class IdentityService {
public:
    static constexpr const char* GAME_PROJECT = "game";
    static constexpr const char* AUTH_PROJECT = "authServer";
    static constexpr int64_t CUSTOM_TOKEN_SECONDS = 3600;

    IdentityService(Database& database, const TokenSigner& signer, const Clock& clock, int64_t idTokenSeconds);

    void Register(Router& router);

    static bool IsProject(std::string_view project);

    // The uid of a valid identity token of the project; none with a reason otherwise.
    std::optional<std::string> VerifyIdToken(std::string_view project, std::string_view token, std::string& reason) const;
    std::string MintCustomToken(std::string_view project, std::string_view uid) const;

    static std::string NewUid();
    // Inside the caller's session, so that account and link are written together.
    static void CreateAccount(Database::Session& session, std::string_view project, std::string_view uid, bool anonymous,
                              std::string_view provider, int64_t now);
    static bool AccountExists(Database::Session& session, std::string_view project, std::string_view uid);

private:
    nlohmann::json IssueTokens(Database::Session& session, const std::string& project, const std::string& uid, bool anonymous,
                               const std::string& refreshToken);

    void SignUp(const std::string& project, const httplib::Request& req, httplib::Response& res);
    void SignInWithCustomToken(const std::string& project, const httplib::Request& req, httplib::Response& res);
    void Refresh(const std::string& project, const httplib::Request& req, httplib::Response& res);
    void SignOut(const std::string& project, const httplib::Request& req, httplib::Response& res);
    void Me(const std::string& project, const httplib::Request& req, httplib::Response& res);

    // Whether the account exists, asking the state only for accounts not seen yet. Accounts are
    // never deleted, so an account once found stays found; every call checks a token.
    bool KnownAccount(std::string_view project, std::string_view uid) const;

    Database& database_;
    const TokenSigner& signer_;
    const Clock& clock_;
    int64_t idTokenSeconds_;
    mutable std::shared_mutex knownMutex_;
    mutable std::unordered_set<std::string> known_;  // "<project>/<uid>"
};

}  // namespace studio
