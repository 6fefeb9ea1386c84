/*
 * Checks the social login and the Graph-style API: field queries, permissions, friends, app
 * requests and pictures. A SocialPlayer logs in when it is built and sends its token with each
 * call made through its own methods, so a test reads as a talk between users. The fixed ids come
 * from the server's content: 100001 is friends with 100002 and 100003, while 100004 is nobody's
 * friend as far as these tests go. User 100003 needs a password.
 */
#include "ServerTest.h"

#include <regex>

namespace servertest {
namespace {

// The Graph queries as the client writes them (the SDK stand-in drops a leading "/").
const std::string RECHECK = "/graph/v1/me?fields=id";
// Nested selection: the names in the brackets apply to each friend, not to the user asked about.
const std::string FRIENDS = "/graph/v1/me?fields=friends.fields(id,name,picture)";
const std::string REQUESTS =
    "/graph/v1/me?fields=apprequests.fields(action_type,object,message,data,id,from.fields(id,name,picture),"
    "to.fields(id,name,picture.fields(url)),created_time)";
// Takes "me" as well as a numeric id, since the id is simply placed in the path.
std::string UserData(const std::string& id) { return "/graph/v1/" + id + "?fields=id,name,picture.fields(url)"; }

// One logged-in user with its token and client. The server passed in must keep running for as long
// as calls are made. Two players may share a user id and differ only in the permissions of their
// tokens.
struct SocialPlayer {
    std::string id;
    std::string token;
    httplib::Client http;

    // The members are initialized in the order they are declared, so the login happens before the
    // client is made. By default all the permissions the Graph tests need are asked for.
    SocialPlayer(StudioServer& server, const std::string& userId,
                 const std::vector<std::string>& permissions = {"public_profile", "email", "user_friends"},
                 const std::string& password = "")
        : id(userId), token(server.SocialAccessToken(userId, permissions, password)), http(server.Client()) {}

    httplib::Result Get(const std::string& path) { return http.Get(path, Bearer(token)); }
    httplib::Result Delete(const std::string& path) { return http.Delete(path, Bearer(token)); }
    // Posts to "me", so the sender is whoever the token belongs to and is not named in the body.
    httplib::Result Send(const Json& body) {
        return http.Post("/graph/v1/me/apprequests", Bearer(token), body.dump(), "application/json");
    }
};

TEST(Social, LoginGrantsKnownPermissionsAndChecksPasswords) {
    StudioServer server;
    httplib::Client http = server.Client();
    auto login = http.Post("/social/v1/login", R"({"userId": "100002", "permissions": ["user_friends", "publish_actions"]})",
                           "application/json");
    ASSERT_TRUE(IsOk(login));
    Json body = BodyOf(login);
    EXPECT_EQ(body["userId"], "100002");
    // public_profile is granted though it was not asked for, and the unknown publish_actions is
    // reported as declined without making the login fail.
    EXPECT_EQ(body["grantedPermissions"], Json::parse(R"(["public_profile", "user_friends"])"));
    EXPECT_EQ(body["declinedPermissions"], Json::parse(R"(["publish_actions"])"));

    // The code stays empty for the case that succeeds, where only the status decides which check
    // runs.
    struct Case {
        std::string body;
        int status;
        std::string code;
    };
    // An unknown user, a missing password and a wrong one all get the same 401 code. Fields of the
    // wrong type are a 400 invalid-argument, while a body that is no object at all is
    // invalid-json.
    for (const Case& c : std::vector<Case>{{R"({"userId": "999"})", 401, "unauthenticated"},
                                           {R"({"userId": "100003"})", 401, "unauthenticated"},
                                           {R"({"userId": "100003", "password": "wrong"})", 401, "unauthenticated"},
                                           {R"({"userId": "100003", "password": "eva-secret"})", 200, ""},
                                           {R"({})", 400, "invalid-argument"},
                                           {R"({"userId": 100001})", 400, "invalid-argument"},
                                           {R"({"userId": "100001", "permissions": "email"})", 400, "invalid-argument"},
                                           {R"({"userId": "100001", "permissions": [1]})", 400, "invalid-argument"},
                                           {"[]", 400, "invalid-json"}}) {
        auto answer = http.Post("/social/v1/login", c.body, "application/json");
        if (c.status == 200)
            EXPECT_TRUE(IsOk(answer)) << c.body;
        else
            EXPECT_TRUE(IsError(answer, c.status, c.code)) << c.body;
    }
    // The list of users is open without a token.
    EXPECT_EQ(BodyOf(http.Get("/social/v1/users"))["data"].size(), 4u);
}

TEST(Social, GraphAnswersTheClientsQueries) {
    StudioServer server;
    SocialPlayer ana(server, "100001");
    // Compares the whole object, so a field that was not asked for would fail here too.
    EXPECT_EQ(BodyOf(ana.Get(RECHECK)), (Json{{"id", "100001"}}));

    Json rui = BodyOf(ana.Get(UserData("100002")));
    EXPECT_EQ(rui["id"], "100002");
    EXPECT_EQ(rui["name"], "Rui Sousa");
    EXPECT_EQ(rui["picture"]["data"].size(), 1u);  // only the url was asked for
    // The address is absolute, built on the server's own base URL, and leads to the picture route
    // tested at the end.
    EXPECT_EQ(rui["picture"]["data"]["url"], server.BaseUrl() + "/graph/v1/100002/picture");
    EXPECT_EQ(BodyOf(ana.Get(UserData("me")))["id"], "100001");

    Json friends = BodyOf(ana.Get(FRIENDS))["friends"];
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(friends["data"].size(), 2u);
    EXPECT_EQ(friends["data"][0]["id"], "100002");
    EXPECT_EQ(friends["data"][1]["id"], "100003");
    EXPECT_TRUE(friends["data"][0]["picture"]["data"].contains("url"));
    EXPECT_EQ(friends["summary"]["total_count"], 2);
    // Friendship goes both ways though only Ana lists it.
    SocialPlayer eva(server, "100003", {"user_friends"}, "eva-secret");
    EXPECT_EQ(BodyOf(eva.Get(FRIENDS))["friends"]["data"][0]["id"], "100001");

    // With no requests the edge is still present with an empty list; it is not left out.
    EXPECT_EQ(BodyOf(ana.Get(REQUESTS)), (Json{{"apprequests", {{"data", Json::array()}}}}));
    // Asked for as a path, the edge puts "data" at the top level, not under a "friends" key as the
    // fields query does.
    Json edge = BodyOf(ana.Get("/graph/v1/me/friends?fields=id"));
    EXPECT_EQ(edge["data"], Json::parse(R"([{"id": "100002"}, {"id": "100003"}])"));
    // Several ids in one query give an object keyed by id, each holding just the chosen fields, so
    // "id" is not repeated inside.
    Json objects = BodyOf(ana.Get("/graph/v1/?ids=100002,100003&fields=name"));
    EXPECT_EQ(objects, Json::parse(R"({"100002": {"name": "Rui Sousa"}, "100003": {"name": "Eva Costa"}})"));
}

TEST(Social, PermissionsLimitWhatTheGraphShows) {
    StudioServer server;
    SocialPlayer full(server, "100001");
    // The same user as above with a narrower token, so every difference in the answers comes from
    // the permissions.
    SocialPlayer profileOnly(server, "100001", {"public_profile"});
    EXPECT_EQ(BodyOf(full.Get("/graph/v1/me?fields=email"))["email"], "ana@example.test");
    // A field the token may not see is left out of a successful answer; it does not turn the query
    // into an error.
    EXPECT_FALSE(BodyOf(profileOnly.Get("/graph/v1/me?fields=email")).contains("email"));
    // The friends edge likewise stays but comes back empty without user_friends.
    EXPECT_TRUE(BodyOf(profileOnly.Get(FRIENDS))["friends"]["data"].empty());
    // A friend's email is never shown.
    EXPECT_FALSE(BodyOf(full.Get("/graph/v1/100002?fields=id,email")).contains("email"));
}

TEST(Social, GraphRefusals) {
    StudioServer server;
    SocialPlayer ana(server, "100001");
    httplib::Client anonymous = server.Client();
    // No token and an unknown token are refused alike.
    EXPECT_TRUE(IsError(anonymous.Get(RECHECK), 401, "unauthenticated"));
    EXPECT_TRUE(IsError(anonymous.Get(RECHECK, Bearer("made-up")), 401, "unauthenticated"));
    struct Case {
        std::string path;
        int status;
        std::string code;
    };
    // A user who exists but is no friend gives 403, an id nobody has gives 404. Unknown fields and
    // unclosed brackets are 400. In the last case 100002 alone would be allowed, but 100004 beside
    // it refuses the whole query.
    for (const Case& c : std::vector<Case>{{"/graph/v1/100004?fields=id", 403, "forbidden"},  // not a friend
                                           {"/graph/v1/999?fields=id", 404, "not-found"},
                                           {"/graph/v1/me?fields=birthday", 400, "invalid-argument"},
                                           {"/graph/v1/me?fields=id,(", 400, "invalid-argument"},
                                           {"/graph/v1/me?fields=picture.fields(url", 400, "invalid-argument"},
                                           {"/graph/v1/me?fields=friends.fields(email)", 400, "invalid-argument"},
                                           {"/graph/v1/100002/friends", 403, "forbidden"},
                                           {"/graph/v1/me/photos", 404, "not-found"},
                                           {"/graph/v1/?fields=id", 400, "invalid-argument"},
                                           {"/graph/v1/?ids=100002,100004", 403, "forbidden"}}) {
        EXPECT_TRUE(IsError(ana.Get(c.path), c.status, c.code)) << c.path;
    }
    // Braces and other modifiers are read too.
    EXPECT_EQ(BodyOf(ana.Get("/graph/v1/me?fields=id,picture.type(large){url}"))["picture"]["data"].size(), 1u);

    // Logging out ends the token itself: the query that worked with it before now answers 401.
    ASSERT_TRUE(IsOk(ana.http.Post("/social/v1/logout", Bearer(ana.token), "", "application/json")));
    EXPECT_TRUE(IsError(ana.Get(RECHECK), 401, "unauthenticated"));
}

TEST(Social, AppRequestsReachTheirRecipientsNewestFirst) {
    StudioServer server;
    SocialPlayer ana(server, "100001");
    SocialPlayer rui(server, "100002");
    // One send to two friends, so "to" is a list here; the second send below passes a bare string,
    // and both forms are accepted.
    auto sent = ana.Send({{"message", "A gift"},
                          {"to", {"100002", "100003"}},
                          {"action_type", "send"},
                          {"object_id", "sticker-pack"},
                          {"title", "Gift"},
                          {"data", "pack:1"}});
    ASSERT_TRUE(IsOk(sent));
    Json answer = BodyOf(sent);
    EXPECT_EQ(answer["to"], Json::parse(R"(["100002", "100003"])"));
    // Gives the second request a later time than the first, so that the newest-first order checked
    // below is well defined.
    server.AdvanceClock(5);
    ASSERT_TRUE(IsOk(ana.Send({{"message", "Send me one"}, {"to", "100002"}, {"action_type", "askfor"}})));

    Json requests = BodyOf(rui.Get(REQUESTS))["apprequests"]["data"];
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["action_type"], "askfor");
    // This request was sent without an object_id, so the key is absent rather than null.
    EXPECT_FALSE(requests[0].contains("object"));
    Json gift = requests[1];
    // Each recipient gets a request of their own, named by the send's id, an underscore and the
    // recipient. A send with id 77 to both friends would make 77_100002 and 77_100003.
    EXPECT_EQ(gift["id"], answer["request"].get<std::string>() + "_100002");
    EXPECT_EQ(gift["action_type"], "send");
    // The separate object_id and title of the send come back joined in one object.
    EXPECT_EQ(gift["object"], Json::parse(R"({"id": "sticker-pack", "title": "Gift"})"));
    EXPECT_EQ(gift["message"], "A gift");
    EXPECT_EQ(gift["data"], "pack:1");
    EXPECT_EQ(gift["from"]["id"], "100001");
    EXPECT_EQ(gift["from"]["name"], "Ana Lima");
    // A single user, not the list that was sent: Rui's copy does not show that Eva got one as
    // well.
    EXPECT_EQ(gift["to"]["id"], "100002");
    EXPECT_TRUE(gift["to"]["picture"]["data"].contains("url"));
    EXPECT_TRUE(std::regex_match(gift["created_time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+0000)")));
    // Rui sees only what was sent to him; the sender reads a request by id too.
    EXPECT_EQ(BodyOf(rui.Get("/graph/v1/me/apprequests"))["data"].size(), 2u);
    EXPECT_EQ(BodyOf(ana.Get("/graph/v1/" + gift["id"].get<std::string>() + "?fields=message"))["message"], "A gift");
    // The list holds received requests only, so the sender's own stays empty.
    EXPECT_TRUE(BodyOf(ana.Get("/graph/v1/me/apprequests"))["data"].empty());
}

TEST(Social, SendingChecksRecipientsAndFields) {
    StudioServer server;
    SocialPlayer ana(server, "100001");
    // In turn: no message, an empty one, no recipient, an empty list, a user who is no friend, an
    // unknown action type, a recipient that is a number, and a message of 1001 characters. The
    // user who is no friend gives 400 here, unlike the 403 for reading that user's profile.
    for (const Json& body :
         {Json{{"to", {"100002"}}}, Json{{"message", ""}, {"to", {"100002"}}}, Json{{"message", "x"}},
          Json{{"message", "x"}, {"to", Json::array()}}, Json{{"message", "x"}, {"to", {"100004"}}},  // not a friend
          Json{{"message", "x"}, {"to", {"100002"}}, {"action_type", "steal"}}, Json{{"message", "x"}, {"to", {5}}},
          Json{{"message", std::string(1001, 'm')}, {"to", {"100002"}}}}) {
        EXPECT_TRUE(IsError(ana.Send(body), 400, "invalid-argument")) << body.dump();
    }
    // Posting to another user's edge is refused even for a friend, so nobody can send in someone
    // else's name.
    EXPECT_TRUE(IsError(ana.http.Post("/graph/v1/100002/apprequests", Bearer(ana.token), R"({"message": "x", "to": ["100001"]})",
                                      "application/json"),
                        403, "forbidden"));
}

TEST(Social, OnlyTheRecipientDeletesAndListDeletesAreAllOrNothing) {
    StudioServer server;
    SocialPlayer ana(server, "100001");
    SocialPlayer rui(server, "100002");
    // The id of the whole send, without a recipient. The ids that can be deleted are made from it
    // by adding "_" and the user id.
    std::string group = BodyOf(ana.Send({{"message", "one"}, {"to", {"100002", "100003"}}}))["request"];
    std::string second = BodyOf(ana.Send({{"message", "two"}, {"to", {"100002"}}}))["request"].get<std::string>() + "_100002";
    std::string toRui = group + "_100002";
    std::string toEva = group + "_100003";

    // The sender may read this request by its id, as the test above shows, but may not delete it.
    EXPECT_TRUE(IsError(ana.Delete("/graph/v1/" + toRui), 403, "forbidden"));
    EXPECT_TRUE(IsError(rui.Delete("/graph/v1/" + toEva), 403, "forbidden"));
    EXPECT_TRUE(IsError(rui.Delete("/graph/v1/1234_5"), 404, "not-found"));
    // One id that is not his: nothing of the list goes.
    std::string mixed = httplib::detail::encode_query_param("[ \"" + toRui + "\", \"" + toEva + "\" ]");
    EXPECT_TRUE(IsError(rui.Delete("/graph/v1/?ids=" + mixed), 403, "forbidden"));
    // Both of Rui's requests are still there, including the one named first in the refused list,
    // so the ids are checked before any of them is deleted.
    EXPECT_EQ(BodyOf(rui.Get("/graph/v1/me/apprequests"))["data"].size(), 2u);

    // The list form the client writes: "[ ", quoted ids joined by ", ", " ]".
    std::string both = httplib::detail::encode_query_param("[ \"" + toRui + "\", \"" + second + "\" ]");
    // The list must be percent-encoded, because it contains spaces, quotes and brackets that may
    // not stand raw in a URL.
    auto deleted = rui.Delete("/graph/v1/?ids=" + both);
    ASSERT_TRUE(IsOk(deleted));
    EXPECT_EQ(BodyOf(deleted), (Json{{toRui, true}, {second, true}}));
    EXPECT_TRUE(BodyOf(rui.Get("/graph/v1/me/apprequests"))["data"].empty());
    // An empty list is no error: it deletes nothing and answers with an empty object.
    EXPECT_EQ(BodyOf(rui.Delete("/graph/v1/?ids=" + httplib::detail::encode_query_param("[  ]"))), Json::object());

    // Reading and deleting one's own requests needs no friends permission, so public_profile is
    // enough here.
    SocialPlayer eva(server, "100003", {"public_profile"}, "eva-secret");
    // Eva's copy outlived Rui's deletes of the same send. A delete by path answers with "success",
    // where the list form answers with one entry per id.
    EXPECT_EQ(BodyOf(eva.Delete("/graph/v1/" + toEva)), (Json{{"success", true}}));
    EXPECT_TRUE(IsError(eva.Delete("/graph/v1/" + toEva), 404, "not-found"));
}

TEST(Social, PicturesArePngsAnyoneMayLoad) {
    StudioServer server;
    httplib::Client http = server.Client();
    auto picture = http.Get("/graph/v1/100002/picture");
    ASSERT_TRUE(IsOk(picture));
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    // The eight bytes that open every PNG file.
    EXPECT_EQ(picture->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Pictures differ between users, so one fixed image for everybody would fail.
    EXPECT_NE(http.Get("/graph/v1/100001/picture")->body, picture->body);
    EXPECT_TRUE(IsError(http.Get("/graph/v1/999/picture"), 404, "not-found"));
}

}  // namespace
}  // namespace servertest
