/*
 * Answers logins, graph reads and app requests of the social network's test users over HTTP.
 * Register ties the routes to the handlers, and those for graph data first call Authenticate,
 * which turns the bearer token into a user id with its granted permissions. Reads then pass
 * through RenderNode or one of the edge methods, which build JSON from the selected fields and
 * report trouble in an optional RenderError, so that the handler alone writes the answer. The
 * users sit in memory in users_, which the handlers only read, so LoadUsers has to run before
 * requests are served. Tokens and app requests are kept in the database.
 */
#include "SocialService.h"

#include "Crypto.h"
#include "Http.h"
#include "Log.h"
#include "PngWriter.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace studio {

using http::Json;

namespace {

// Limits the ids in one GetRoot, DeleteMany or SendRequests call. The error text in SendRequests
// spells out the 50, so the two change together.
constexpr size_t MAX_IDS = 50;
// Login grants only these names and reports others as declined. RenderUser tests for "email" and
// FriendsEdge for "user_friends", so the spelling must stay the same there.
const std::set<std::string> KNOWN_PERMISSIONS = {"public_profile", "email", "user_friends"};
const std::set<std::string> ACTION_TYPES = {"send", "askfor", "invite"};

// Gives the text stored with a token. The set is sorted, so email and public_profile become
// "email,public_profile" whatever order they were asked in. The names must hold no comma, which
// holds because Login passes only known permissions.
std::string JoinPermissions(const std::set<std::string>& permissions) {
    std::string text;
    for (const auto& p : permissions) {
        if (!text.empty()) text += ',';
        text += p;
    }
    return text;
}

// Reverses JoinPermissions. Empty parts are dropped, so an empty text gives an empty set rather
// than a set with one empty name.
std::set<std::string> SplitPermissions(const std::string& text) {
    std::set<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (!part.empty()) out.insert(part);
    }
    return out;
}

// An empty result has two meanings: no "fields" parameter, where the renderers use their defaults,
// or a malformed one, where a 400 has been written and ok is false. Callers must therefore test
// ok, not the result, and set it to true beforehand, since it is only ever cleared here.
std::optional<std::vector<FieldSelection>> FieldsOf(const httplib::Request& req, httplib::Response& res, bool& ok) {
    if (!req.has_param("fields")) return std::nullopt;
    auto fields = GraphFields::Parse(req.get_param_value("fields"));
    if (!fields) {
        http::SendError(res, 400, "invalid-argument", "fields expression malformed");
        ok = false;
    }
    return fields;
}

// Each selection has no sub-fields of its own, so a nested object picked by default, such as
// "from" in a request, falls back to its own defaults in turn.
std::vector<FieldSelection> Defaults(std::initializer_list<const char*> names) {
    std::vector<FieldSelection> list;
    for (const char* name : names) list.push_back(FieldSelection{name, std::nullopt});
    return list;
}

// Takes the last decimal digit of each random byte. A leading 0 becomes 1 so that the text also
// reads as a number of full length: bytes 20 and 137 give "07", then "17".
std::string RandomDigits(size_t count) {
    std::string digits;
    for (unsigned char b : Crypto::RandomBytes(count)) digits += char('0' + b % 10);
    if (digits[0] == '0') digits[0] = '1';
    return digits;
}

}  // namespace

// All three arguments are kept as references and must outlive the service. A base URL assigned to
// the caller's string after construction therefore still shows up in picture URLs.
SocialService::SocialService(Database& database, const Clock& clock, const std::string& baseUrl)
    : database_(database), clock_(clock), baseUrl_(baseUrl) {}

// Fills a local map and moves it into users_ as the last step, so a file that makes this throw
// leaves the earlier users untouched.
void SocialService::LoadUsers(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Info("no social-network test users (" + path + " not found)");
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The false turns off the parser's exceptions. Bad JSON then comes back as a discarded value,
    // and the check below can throw a message that names the file.
    Json doc = Json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("users") || !doc["users"].is_array()) {
        throw std::runtime_error(path + ": expected an object with the array \"users\"");
    }
    std::map<std::string, SocialUser> users;
    for (const auto& entry : doc["users"]) {
        // The id later becomes the tail of app request ids, which RenderNode and DeleteRequest
        // check with the same IsSocialId.
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() ||
            !http::IsSocialId(entry["id"].get<std::string>())) {
            throw std::runtime_error(path + ": every user needs a string \"id\" of letters, digits or _");
        }
        SocialUser user;
        user.id = entry["id"].get<std::string>();
        // A missing name falls back to the id. A missing email stays empty, and RenderUser then
        // leaves the field out.
        user.name = entry.value("name", user.id);
        user.email = entry.value("email", "");
        if (entry.contains("password")) user.password = entry["password"].get<std::string>();
        if (entry.contains("friends")) {
            for (const auto& f : entry["friends"]) user.friends.insert(f.get<std::string>());
        }
        // emplace does not overwrite, and its second result is false when the id is already
        // present, so a repeated user is an error instead of a silent merge.
        if (!users.emplace(user.id, user).second) throw std::runtime_error(path + ": user " + user.id + " twice");
    }
    // Friendship goes both ways, whichever side lists it.
    for (auto& [id, user] : users) {
        // Runs after all users are read, because a friend may stand later in the file. If only a
        // lists b, visiting a adds a to b's set, and visiting b then adds b to a's set again,
        // which changes nothing. Listing oneself is refused like an unknown id.
        for (const auto& friendId : user.friends) {
            auto other = users.find(friendId);
            if (other == users.end() || friendId == id) {
                throw std::runtime_error(path + ": user " + id + " lists unknown friend " + friendId);
            }
            other->second.friends.insert(id);
        }
    }
    users_ = std::move(users);
    Log::Info("social-network test users: " + std::to_string(users_.size()));
}

// The table holds only the SHA-256 of a token, so the lookup hashes what the client sent. Empty or
// oversized input is turned away before any hashing or database work.
std::optional<SocialSession> SocialService::VerifyAccessToken(const std::string& token) const {
    if (token.empty() || token.size() > 512) return std::nullopt;
    auto session = database_.Open();
    auto query = session.Prepare("SELECT user_id, permissions, expires FROM social_tokens WHERE hash = ?");
    query.Bind(1, Crypto::Sha256Hex(token));
    // The expiry second itself no longer counts: a token with expires 1000 is refused once the
    // clock reads 1000. The row is not removed here.
    if (!query.Step() || query.Int(2) <= clock_.Now()) return std::nullopt;
    SocialSession result{query.Text(0), SplitPermissions(query.Text(1))};
    // A token row can outlive its user when the users file changes between runs. Refusing it here
    // is what lets other methods call users_.at with the session's user id without a throw.
    if (!HasUser(result.userId)) return std::nullopt;
    return result;
}

// An empty result means the 401 has already been written, so a handler just returns.
std::optional<SocialSession> SocialService::Authenticate(const httplib::Request& req, httplib::Response& res) const {
    std::string token = http::BearerToken(req);
    if (token.empty()) {
        http::SendError(res, 401, "unauthenticated", "access token missing");
        return std::nullopt;
    }
    auto session = VerifyAccessToken(token);
    if (!session) http::SendError(res, 401, "unauthenticated", "access token unknown, revoked or expired");
    return session;
}

// The size is fixed at 50 by 50 to match the image that Picture draws, and the url leads to that
// handler. The name "data" is accepted without output, since the result is wrapped in "data"
// anyway.
Json SocialService::PictureObject(const std::string& userId, const std::optional<std::vector<FieldSelection>>& fields,
                                  std::optional<RenderError>& error) const {
    Json data = Json::object();
    // value_or yields a new vector, which the loop keeps alive until it ends.
    for (const auto& f : fields.value_or(Defaults({"height", "is_silhouette", "url", "width"}))) {
        if (f.name == "url")
            data["url"] = baseUrl_ + "/graph/v1/" + userId + "/picture";
        else if (f.name == "width" || f.name == "height")
            data[f.name] = 50;
        else if (f.name == "is_silhouette")
            data["is_silhouette"] = false;
        else if (f.name != "data")
            error = RenderError{400, "unknown picture field " + f.name};
    }
    return Json{{"data", data}};
}

// An unknown field sets error but the loop goes on, so the returned object may be incomplete and
// callers must look at error before using it. With nested set, email, friends and apprequests
// count as unknown. That also bounds the recursion, because a friend inside a friends list cannot
// list friends again.
Json SocialService::RenderUser(const SocialUser& user, const Viewer& viewer, bool nested,
                               const std::optional<std::vector<FieldSelection>>& fields,
                               std::optional<RenderError>& error) const {
    bool self = user.id == viewer.session.userId;
    Json out = Json::object();
    for (const auto& f : fields.value_or(Defaults({"id", "name"}))) {
        if (f.name == "id") {
            out["id"] = user.id;
        } else if (f.name == "name") {
            out["name"] = user.name;
        } else if (f.name == "picture") {
            out["picture"] = PictureObject(user.id, f.fields, error);
        } else if (!nested && f.name == "email") {
            // Another user's email, a missing permission or an empty address leaves the field out
            // without an error.
            if (self && viewer.session.permissions.count("email") && !user.email.empty()) out["email"] = user.email;
        } else if (!nested && f.name == "friends") {
            // FriendsEdge lists the friends of the viewer, not of the user being rendered, so
            // without the self test a friend's node would show the wrong people. The same holds
            // for apprequests below.
            if (self) out["friends"] = FriendsEdge(viewer, f.fields, error);
        } else if (!nested && f.name == "apprequests") {
            if (self) out["apprequests"] = RequestsEdge(viewer, f.fields, error);
        } else {
            error = RenderError{400, "unknown user field " + f.name};
        }
    }
    return out;
}

// Optional columns that are unset are left out of the result instead of appearing as null.
Json SocialService::RenderRequest(const RequestRow& row, const Viewer& viewer,
                                  const std::optional<std::vector<FieldSelection>>& fields,
                                  std::optional<RenderError>& error) const {
    // Sender and recipient come from the database and may be gone from the users file. Such a user
    // is shown by id alone, whatever sub-fields were selected.
    auto userOf = [&](const std::string& id, const std::optional<std::vector<FieldSelection>>& sub) {
        auto it = users_.find(id);
        if (it == users_.end()) return Json{{"id", id}};
        return RenderUser(it->second, viewer, true, sub, error);
    };
    Json out = Json::object();
    auto all = Defaults({"id", "action_type", "object", "message", "data", "from", "to", "created_time"});
    for (const auto& f : fields.value_or(all)) {
        if (f.name == "id") {
            out["id"] = row.id;
        } else if (f.name == "action_type") {
            if (row.actionType) out["action_type"] = *row.actionType;
        } else if (f.name == "object") {
            // Skips the field before its sub-fields are looked at, so an unknown sub-field goes
            // unreported for a request that has no object.
            if (!row.objectId) continue;
            Json object = Json::object();
            for (const auto& sub : f.fields.value_or(Defaults({"id", "title"}))) {
                if (sub.name == "id")
                    object["id"] = *row.objectId;
                else if (sub.name == "title")
                    object["title"] = row.title.value_or("");
                else
                    error = RenderError{400, "unknown object field " + sub.name};
            }
            out["object"] = object;
        } else if (f.name == "message") {
            out["message"] = row.message;
        } else if (f.name == "data") {
            if (row.data) out["data"] = *row.data;
        } else if (f.name == "from") {
            out["from"] = userOf(row.sender, f.fields);
        } else if (f.name == "to") {
            out["to"] = userOf(row.recipient, f.fields);
        } else if (f.name == "created_time") {
            out["created_time"] = row.createdText;
        } else {
            error = RenderError{400, "unknown request field " + f.name};
        }
    }
    return out;
}

// Without the user_friends permission the answer is an empty list with a total of 0, not an error.
Json SocialService::FriendsEdge(const Viewer& viewer, const std::optional<std::vector<FieldSelection>>& fields,
                                std::optional<RenderError>& error) const {
    Json data = Json::array();
    if (viewer.session.permissions.count("user_friends")) {
        // Neither at call throws: VerifyAccessToken has confirmed the session's user, and
        // LoadUsers rejects friends that do not exist.
        for (const auto& id : users_.at(viewer.session.userId).friends) {
            data.push_back(RenderUser(users_.at(id), viewer, true, fields, error));
        }
    }
    // Counted before the move below, which leaves data without its elements.
    size_t count = data.size();
    return Json{{"data", std::move(data)}, {"summary", {{"total_count", count}}}};
}

// Lists requests the viewer has received; those the viewer sent can be read one by one through
// RenderNode.
Json SocialService::RequestsEdge(const Viewer& viewer, const std::optional<std::vector<FieldSelection>>& fields,
                                 std::optional<RenderError>& error) const {
    Json data = Json::array();
    for (const auto& row : RequestsTo(viewer.session.userId)) data.push_back(RenderRequest(row, viewer, fields, error));
    return Json{{"data", std::move(data)}};
}

namespace {

// RequestsTo and FindRequest read these columns by position, 0 to 8, so a change of order has to
// be made in both. The trailing space separates the table name from the WHERE they append.
constexpr const char* REQUEST_COLUMNS =
    "SELECT id, sender, recipient, message, created, action_type, object_id, title, data FROM app_requests ";

}  // namespace

std::vector<SocialService::RequestRow> SocialService::RequestsTo(const std::string& recipient) const {
    std::vector<RequestRow> rows;
    auto session = database_.Open();
    // Newest first. rowid settles the order of requests with the same created time, putting the
    // later insert ahead.
    auto query = session.Prepare(std::string(REQUEST_COLUMNS) + "WHERE recipient = ? ORDER BY created DESC, rowid DESC");
    query.Bind(1, recipient);
    while (query.Step()) {
        rows.push_back(RequestRow{query.Text(0), query.Text(1), query.Text(2), query.Text(3), http::IsoTime(query.Int(4)),
                                  query.OptionalText(5), query.OptionalText(6), query.OptionalText(7), query.OptionalText(8)});
    }
    return rows;
}

// Looks up by id alone and checks no rights; RenderNode compares sender and recipient with the
// viewer afterwards.
std::optional<SocialService::RequestRow> SocialService::FindRequest(const std::string& id) const {
    auto session = database_.Open();
    auto query = session.Prepare(std::string(REQUEST_COLUMNS) + "WHERE id = ?");
    query.Bind(1, id);
    if (!query.Step()) return std::nullopt;
    // Values are matched to the members of RequestRow by position. The first five are all strings,
    // so a swapped pair would still compile.
    return RequestRow{
        query.Text(0),         query.Text(1),         query.Text(2),         query.Text(3),        http::IsoTime(query.Int(4)),
        query.OptionalText(5), query.OptionalText(6), query.OptionalText(7), query.OptionalText(8)};
}

// Tries users first and app requests second. Each empty result comes with error set, but an
// unknown field can set error while a partial node is returned, so callers test error before the
// node.
std::optional<Json> SocialService::RenderNode(const std::string& id, const Viewer& viewer,
                                              const std::optional<std::vector<FieldSelection>>& fields,
                                              std::optional<RenderError>& error) const {
    const SocialUser& self = users_.at(viewer.session.userId);
    std::string target = id == "me" ? self.id : id;
    if (auto user = users_.find(target); user != users_.end()) {
        // Only the viewer and direct friends are visible. A known user who is no friend gives 403,
        // not 404.
        if (target != self.id && !self.friends.count(target)) {
            error = RenderError{403, "user is not a friend"};
            return std::nullopt;
        }
        return RenderUser(user->second, viewer, false, fields, error);
    }
    if (!http::IsSocialId(target)) {
        error = RenderError{400, "malformed id"};
        return std::nullopt;
    }
    auto request = FindRequest(target);
    if (!request) {
        error = RenderError{404, "unknown object"};
        return std::nullopt;
    }
    // Both sides may read a request, whereas DeleteRequest lets only the recipient remove it.
    if (request->sender != self.id && request->recipient != self.id) {
        error = RenderError{403, "request of another user"};
        return std::nullopt;
    }
    return RenderRequest(*request, viewer, fields, error);
}

namespace {

// Any status other than 403 and 404 gets the code "invalid-argument", so a renderer that starts to
// use another status needs a new case here.
void SendRenderError(httplib::Response& res, int status, const std::string& detail) {
    const char* code = status == 403 ? "forbidden" : status == 404 ? "not-found" : "invalid-argument";
    http::SendError(res, status, code, detail);
}

}  // namespace

// Needs no token, so a client can show the list before login. It gives out ids and names only.
void SocialService::Users(const httplib::Request&, httplib::Response& res) const {
    Json data = Json::array();
    for (const auto& [id, user] : users_) data.push_back(Json{{"id", id}, {"name", user.name}});
    http::SendJson(res, 200, Json{{"data", data}});
}

void SocialService::Login(const httplib::Request& req, httplib::Response& res) {
    auto body = http::ReadObject(req, res, false);
    if (!body) return;
    bool ok = true;
    // Each later read is guarded by ok, so after a failed member no further one is read and only
    // one error is written.
    auto userId = http::StringMember(*body, "userId", 128, res, ok);
    auto password = ok ? http::StringMember(*body, "password", 256, res, ok) : std::nullopt;
    if (!ok) return;
    if (!userId || userId->empty()) return http::SendError(res, 400, "invalid-argument", "member userId missing");
    std::vector<std::string> asked;
    if (body->contains("permissions")) {
        const Json& list = (*body)["permissions"];
        if (!list.is_array() || list.size() > 20) {
            return http::SendError(res, 400, "invalid-argument", "permissions must be an array of strings");
        }
        for (const auto& p : list) {
            if (!p.is_string() || p.get_ref<const std::string&>().size() > 64) {
                return http::SendError(res, 400, "invalid-argument", "permissions must be an array of strings");
            }
            asked.push_back(p.get<std::string>());
        }
    }
    auto user = users_.find(*userId);
    if (user == users_.end()) return http::SendError(res, 401, "unauthenticated", "unknown test user");
    // A user without a password in the file is let in whatever the client sends. Otherwise a
    // missing password fails like a wrong one, and the comparison time does not depend on where
    // the texts differ.
    if (user->second.password && !(password && Crypto::ConstantTimeEquals(*password, *user->second.password))) {
        return http::SendError(res, 401, "unauthenticated", "wrong password");
    }
    // public_profile is granted even when not asked for. Asking for "email" and "photos" grants
    // email and public_profile and declines photos; the sets also swallow repeats.
    std::set<std::string> granted = {"public_profile"};
    std::set<std::string> declined;
    for (const auto& p : asked) {
        if (KNOWN_PERMISSIONS.count(p))
            granted.insert(p);
        else
            declined.insert(p);
    }
    // The plain token leaves the server only in this answer. The table gets its hash, so it cannot
    // be read back later.
    std::string token = Crypto::RandomToken(32);
    {
        auto session = database_.Open();
        // The expiry is stored as an absolute time: now plus 60 * 24 * 3600 = 5184000 seconds, or
        // 60 days.
        session.Prepare("INSERT INTO social_tokens (hash, user_id, permissions, expires) VALUES (?, ?, ?, ?)")
            .Bind(1, Crypto::Sha256Hex(token))
            .Bind(2, *userId)
            .Bind(3, JoinPermissions(granted))
            .Bind(4, clock_.Now() + ACCESS_TOKEN_SECONDS)
            .Run();
    }
    Log::Info("social login of test user " + *userId);
    http::SendJson(res, 200,
                   Json{{"accessToken", token},
                        {"userId", *userId},
                        {"expiresIn", ACCESS_TOKEN_SECONDS},
                        {"grantedPermissions", granted},
                        {"declinedPermissions", declined}});
}

// Does not check that the token is known. The delete may match no row and the answer is still 200,
// so logging out twice or with an expired token works.
void SocialService::Logout(const httplib::Request& req, httplib::Response& res) {
    std::string token = http::BearerToken(req);
    if (token.empty()) return http::SendError(res, 401, "unauthenticated", "access token missing");
    auto session = database_.Open();
    session.Prepare("DELETE FROM social_tokens WHERE hash = ?").Bind(1, Crypto::Sha256Hex(token)).Run();
    http::SendJson(res, 200, Json::object());
}

void SocialService::GetNode(const httplib::Request& req, httplib::Response& res) const {
    auto session = Authenticate(req, res);
    if (!session) return;
    bool ok = true;
    auto fields = FieldsOf(req, res, ok);
    if (!ok) return;
    std::optional<RenderError> error;
    auto node = RenderNode(req.matches[1], Viewer{*session}, fields, error);
    // Must come before *node is used. When error is empty, RenderNode has returned a node.
    if (error) return SendRenderError(res, error->status, error->detail);
    http::SendJson(res, 200, *node);
}

void SocialService::GetEdge(const httplib::Request& req, httplib::Response& res) const {
    auto session = Authenticate(req, res);
    if (!session) return;
    std::string node = req.matches[1];
    std::string edge = req.matches[2];
    // Edges are rendered from the viewer's own data, so another user's id cannot be served here,
    // not even a friend's. The status tells a known user (403) from an unknown one (404).
    if (node != "me" && node != session->userId) {
        return SendRenderError(res, HasUser(node) ? 403 : 404, "edges are readable on the caller only");
    }
    bool ok = true;
    auto fields = FieldsOf(req, res, ok);
    if (!ok) return;
    std::optional<RenderError> error;
    Viewer viewer{*session};
    Json answer;
    if (edge == "friends")
        answer = FriendsEdge(viewer, fields, error);
    else if (edge == "apprequests")
        answer = RequestsEdge(viewer, fields, error);
    else
        return SendRenderError(res, 404, "unknown edge");
    if (error) return SendRenderError(res, error->status, error->detail);
    http::SendJson(res, 200, answer);
}

void SocialService::GetRoot(const httplib::Request& req, httplib::Response& res) const {
    auto session = Authenticate(req, res);
    if (!session) return;
    if (!req.has_param("ids")) return http::SendError(res, 400, "invalid-argument", "query ids missing");
    auto ids = http::ParseIdList(req.get_param_value("ids"));
    if (!ids || ids->size() > MAX_IDS) return http::SendError(res, 400, "invalid-argument", "ids malformed");
    bool ok = true;
    auto fields = FieldsOf(req, res, ok);
    if (!ok) return;
    Json answer = Json::object();
    // The first id that fails turns the whole call into an error, and nodes already rendered are
    // dropped. Results are keyed by the id as asked, so "me" stays "me" in the answer.
    for (const auto& id : *ids) {
        std::optional<RenderError> error;
        auto node = RenderNode(id, Viewer{*session}, fields, error);
        if (error) return SendRenderError(res, error->status, error->detail);
        answer[id] = *node;
    }
    http::SendJson(res, 200, answer);
}

// Stores one row per recipient, all sharing a group id. Everything is validated before the first
// insert.
void SocialService::SendRequests(const httplib::Request& req, httplib::Response& res) {
    auto session = Authenticate(req, res);
    if (!session) return;
    std::string node = req.matches[1];
    if (node != "me" && node != session->userId) {
        return SendRenderError(res, HasUser(node) ? 403 : 404, "requests are sent by the caller only");
    }
    auto body = http::ReadObject(req, res, false);
    if (!body) return;
    bool ok = true;
    auto message = http::StringMember(*body, "message", 1000, res, ok);
    auto actionType = ok ? http::StringMember(*body, "action_type", 32, res, ok) : std::nullopt;
    auto objectId = ok ? http::StringMember(*body, "object_id", 128, res, ok) : std::nullopt;
    auto data = ok ? http::StringMember(*body, "data", 4096, res, ok) : std::nullopt;
    auto title = ok ? http::StringMember(*body, "title", 200, res, ok) : std::nullopt;
    if (!ok) return;
    if (!message || message->empty()) return http::SendError(res, 400, "invalid-argument", "member message missing");
    // An empty action_type counts as absent, so it skips the check below and RenderRequest later
    // leaves the field out.
    if (actionType && actionType->empty()) actionType.reset();
    if (actionType && !ACTION_TYPES.count(*actionType)) {
        return http::SendError(res, 400, "invalid-argument", "action_type must be send, askfor or invite");
    }
    std::vector<std::string> recipients;
    auto to = body->find("to");
    if (to == body->end()) return http::SendError(res, 400, "invalid-argument", "member to missing");
    std::optional<std::vector<std::string>> list;
    // ParseIdList takes text, so an array is turned back into JSON text first. Any other type
    // leaves list unset and ends in the 400 below.
    if (to->is_string())
        list = http::ParseIdList(to->get<std::string>());
    else if (to->is_array())
        list = http::ParseIdList(to->dump());
    if (!list || list->empty() || list->size() > MAX_IDS) {
        return http::SendError(res, 400, "invalid-argument", "to must name 1 to 50 users");
    }
    const SocialUser& self = users_.at(session->userId);
    // Drops repeats but keeps the order, so b, a, b becomes b, a. A repeat would otherwise produce
    // the same row id twice. LoadUsers lets nobody be their own friend, so sending to oneself is
    // refused too.
    for (const auto& id : *list) {
        if (!self.friends.count(id)) return http::SendError(res, 400, "invalid-argument", "recipient is not a friend");
        if (std::find(recipients.begin(), recipients.end(), id) == recipients.end()) recipients.push_back(id);
    }
    // The row id is the group, an underscore and the recipient: group 123456789012345 sent to u7
    // is stored as 123456789012345_u7.
    std::string group = RandomDigits(15);
    {
        auto db = database_.Open();
        // Ties the inserts for all recipients together; Commit comes only after the last one.
        Database::Transaction tx(db);
        for (const auto& recipient : recipients) {
            db.Prepare(
                  "INSERT INTO app_requests (id, group_id, sender, recipient, action_type, object_id, title, message, "
                  "data, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .Bind(1, group + "_" + recipient)
                .Bind(2, group)
                .Bind(3, self.id)
                .Bind(4, recipient)
                .Bind(5, actionType)
                .Bind(6, objectId)
                .Bind(7, title)
                .Bind(8, *message)
                .Bind(9, data)
                .Bind(10, clock_.Now())
                .Run();
        }
        tx.Commit();
    }
    // "request" is the group id. Reading or deleting a single request takes the full id with the
    // recipient appended.
    http::SendJson(res, 200, Json{{"request", group}, {"to", recipients}});
}

// Works on the caller's database session, so that in DeleteMany the deletes belong to its open
// transaction. The checks run from malformed (400) through unknown (404) to foreign (403), and the
// row goes only after all three.
bool SocialService::DeleteRequest(Database::Session& db, const std::string& id, const std::string& userId,
                                  httplib::Response& res) {
    if (!http::IsSocialId(id)) {
        http::SendError(res, 400, "invalid-argument", "malformed id");
        return false;
    }
    auto query = db.Prepare("SELECT recipient FROM app_requests WHERE id = ?");
    query.Bind(1, id);
    if (!query.Step()) {
        http::SendError(res, 404, "not-found", "unknown request");
        return false;
    }
    if (query.Text(0) != userId) {
        http::SendError(res, 403, "forbidden", "only the recipient deletes a request");
        return false;
    }
    db.Prepare("DELETE FROM app_requests WHERE id = ?").Bind(1, id).Run();
    return true;
}

void SocialService::DeleteOne(const httplib::Request& req, httplib::Response& res) {
    auto session = Authenticate(req, res);
    if (!session) return;
    auto db = database_.Open();
    if (!DeleteRequest(db, req.matches[1], session->userId, res)) return;
    http::SendJson(res, 200, Json{{"success", true}});
}

void SocialService::DeleteMany(const httplib::Request& req, httplib::Response& res) {
    auto session = Authenticate(req, res);
    if (!session) return;
    if (!req.has_param("ids")) return http::SendError(res, 400, "invalid-argument", "query ids missing");
    auto ids = http::ParseIdList(req.get_param_value("ids"));
    if (!ids || ids->size() > MAX_IDS) return http::SendError(res, 400, "invalid-argument", "ids malformed");
    auto db = database_.Open();
    Database::Transaction tx(db);
    Json answer = Json::object();
    for (const auto& id : *ids) {
        // The error answer is already written, and returning here skips Commit for the ids handled
        // before this one.
        if (!DeleteRequest(db, id, session->userId, res)) return;
        answer[id] = true;
    }
    tx.Commit();
    http::SendJson(res, 200, answer);
}

// Asks for no token, so the URL from PictureObject can be loaded as a plain image link. The colour
// comes from the hash of the id and so stays the same for a user.
void SocialService::Picture(const httplib::Request& req, httplib::Response& res) const {
    std::string id = req.matches[1];
    if (!HasUser(id)) return http::SendError(res, 404, "not-found", "unknown user");
    std::string digest = Crypto::Sha256Hex(id);
    // Reads two hex digits as one colour value. A digest starting with 1fa03c gives red 31, green
    // 160 and blue 60.
    auto channel = [&](size_t at) { return static_cast<uint8_t>(std::stoi(digest.substr(at, 2), nullptr, 16)); };
    res.status = 200;
    res.set_content(PngWriter::Solid(50, 50, channel(0), channel(2), channel(4)), "image/png");
}

void SocialService::Register(Router& router) {
    // Wraps a member function, const or not, as a route handler. The handlers hold this, so the
    // service must live as long as the router may call them.
    auto bind = [this](auto member) {
        return [this, member](const httplib::Request& req, httplib::Response& res) { (this->*member)(req, res); };
    };
    router.Get("/social/v1/users", bind(&SocialService::Users));
    router.Post("/social/v1/login", bind(&SocialService::Login));
    router.Post("/social/v1/logout", bind(&SocialService::Logout));
    router.Get(R"(/graph/v1/?)", bind(&SocialService::GetRoot));
    // The edge pattern on the next line matches this path as well, so where the first match wins,
    // the picture route has to be registered first. The capture groups must also agree with the
    // req.matches indexes that the handlers read.
    router.Get(R"(/graph/v1/([^/]+)/picture)", bind(&SocialService::Picture));
    router.Get(R"(/graph/v1/([^/]+)/([^/]+))", bind(&SocialService::GetEdge));
    router.Get(R"(/graph/v1/([^/]+))", bind(&SocialService::GetNode));
    router.Post(R"(/graph/v1/([^/]+)/apprequests)", bind(&SocialService::SendRequests));
    router.Delete(R"(/graph/v1/?)", bind(&SocialService::DeleteMany));
    router.Delete(R"(/graph/v1/([^/]+))", bind(&SocialService::DeleteOne));
}

}  // namespace studio
