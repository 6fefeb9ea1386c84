#pragma once
// Stand-in of the social network: test users from a JSON file, login with read permissions
// giving an access token, the Graph API reads the client makes, and app requests.

#include "Clock.h"
#include "Database.h"
#include "GraphFields.h"

#include "Router.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace studio {

struct SocialUser {
    std::string id;
    std::string name;
    std::string email;
    std::optional<std::string> password;
    std::set<std::string> friends;
};

struct SocialSession {
    std::string userId;
    std::set<std::string> permissions;
};

class SocialService {
public:
    static constexpr int64_t ACCESS_TOKEN_SECONDS = 60LL * 24 * 3600;

    SocialService(Database& database, const Clock& clock, const std::string& baseUrl);

    // Reads the test users; a missing file gives none. Throws with a readable message when the
    // file is malformed.
    void LoadUsers(const std::string& path);

    void Register(Router& router);

    // The signed-in user of a valid access token.
    std::optional<SocialSession> VerifyAccessToken(const std::string& token) const;
    bool HasUser(const std::string& id) const { return users_.count(id) != 0; }

private:
    struct RenderError {
        int status;
        std::string detail;
    };
    struct Viewer {
        const SocialSession& session;
    };
    struct RequestRow {
        std::string id, sender, recipient, message, createdText;
        std::optional<std::string> actionType, objectId, title, data;
    };

    std::optional<SocialSession> Authenticate(const httplib::Request& req, httplib::Response& res) const;

    nlohmann::json PictureObject(const std::string& userId, const std::optional<std::vector<FieldSelection>>& fields,
                                 std::optional<RenderError>& error) const;
    nlohmann::json RenderUser(const SocialUser& user, const Viewer& viewer, bool nested,
                              const std::optional<std::vector<FieldSelection>>& fields, std::optional<RenderError>& error) const;
    nlohmann::json RenderRequest(const RequestRow& row, const Viewer& viewer,
                                 const std::optional<std::vector<FieldSelection>>& fields,
                                 std::optional<RenderError>& error) const;
    nlohmann::json FriendsEdge(const Viewer& viewer, const std::optional<std::vector<FieldSelection>>& fields,
                               std::optional<RenderError>& error) const;
    nlohmann::json RequestsEdge(const Viewer& viewer, const std::optional<std::vector<FieldSelection>>& fields,
                                std::optional<RenderError>& error) const;

    std::vector<RequestRow> RequestsTo(const std::string& recipient) const;
    std::optional<RequestRow> FindRequest(const std::string& id) const;

    // Renders one node ("me", a user id or a request id) as the viewer may see it.
    std::optional<nlohmann::json> RenderNode(const std::string& id, const Viewer& viewer,
                                             const std::optional<std::vector<FieldSelection>>& fields,
                                             std::optional<RenderError>& error) const;

    void Users(const httplib::Request& req, httplib::Response& res) const;
    void Login(const httplib::Request& req, httplib::Response& res);
    void Logout(const httplib::Request& req, httplib::Response& res);
    void GetNode(const httplib::Request& req, httplib::Response& res) const;
    void GetEdge(const httplib::Request& req, httplib::Response& res) const;
    void GetRoot(const httplib::Request& req, httplib::Response& res) const;
    void SendRequests(const httplib::Request& req, httplib::Response& res);
    // Deletes one app request of its recipient; false once an error answer has been sent.
    static bool DeleteRequest(Database::Session& db, const std::string& id, const std::string& userId, httplib::Response& res);
    void DeleteOne(const httplib::Request& req, httplib::Response& res);
    void DeleteMany(const httplib::Request& req, httplib::Response& res);
    void Picture(const httplib::Request& req, httplib::Response& res) const;

    Database& database_;
    const Clock& clock_;
    const std::string& baseUrl_;
    std::map<std::string, SocialUser> users_;
};

}  // namespace studio
