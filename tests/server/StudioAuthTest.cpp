/*
 * Drives the server's login routes over HTTP, with a new StudioServer for each test so that no
 * user or token carries over. A social access token buys a cross-app user at the Facebook route,
 * and that user's id token then buys a game user at the game-login route. LoginWithSocial gives
 * both users at once, so most tests compare uids between logins, while the header and token tests
 * post to the routes themselves. The order of logins matters: the first login of a person decides
 * which game user is linked, and later ones must find that link again.
 */
#include "ServerTest.h"

namespace servertest {
namespace {

const std::string FACEBOOK_LOGIN = "/auth/v3/users/actions/facebook/login";

// The uid goes into the path as it is, without escaping, which lets a test pass an already encoded
// one such as "bad%20id".
std::string GameLoginPath(const std::string& crossUid) { return "/auth/v3/users/" + crossUid + "/actions/game-login"; }

Json Me(StudioServer& server, const std::string& idToken) {
    return BodyOf(server.Client().Get("/identity/v1/projects/game/accounts/me", Bearer(idToken)));
}

TEST(StudioAuth, FacebookLoginGivesTheSameCrossAppUserEveryTime) {
    StudioServer server;
    auto first = server.LoginWithSocial("100001");
    auto again = server.LoginWithSocial("100001");
    auto other = server.LoginWithSocial("100002");
    EXPECT_EQ(first.crossAppUser.uid, again.crossAppUser.uid);
    EXPECT_EQ(first.gameUser.uid, again.gameUser.uid);
    EXPECT_NE(first.crossAppUser.uid, other.crossAppUser.uid);
    EXPECT_NE(first.gameUser.uid, other.gameUser.uid);
    EXPECT_EQ(Me(server, first.gameUser.idToken)["isAnonymous"], false);
}

TEST(StudioAuth, FacebookLoginChecksTheAccessToken) {
    StudioServer server;
    httplib::Client http = server.Client();
    std::string access = server.SocialAccessToken("100001");
    // All three bodies are valid JSON with a missing, empty or non-text token, so they fail as
    // arguments. "{token}" below does not parse and gets the other error code.
    for (const char* body : {"{}", R"({"token": ""})", R"({"token": 7})"}) {
        EXPECT_TRUE(IsError(http.Post(FACEBOOK_LOGIN, body, "application/json"), 400, "invalid-argument")) << body;
    }
    EXPECT_TRUE(IsError(http.Post(FACEBOOK_LOGIN, "{token}", "application/json"), 400, "invalid-json"));
    EXPECT_TRUE(IsError(http.Post(FACEBOOK_LOGIN, R"({"token": "made-up"})", "application/json"), 401, "unauthenticated"));
    EXPECT_TRUE(IsOk(http.Post(FACEBOOK_LOGIN, Json{{"token", access}}.dump(), "application/json")));

    // A token stops working at logout, and another one after its 60 days.
    ASSERT_TRUE(IsOk(http.Post("/social/v1/logout", Bearer(access), "", "application/json")));
    EXPECT_TRUE(IsError(http.Post(FACEBOOK_LOGIN, Json{{"token", access}}.dump(), "application/json"), 401, "unauthenticated"));
    // A second token is needed here: the first is dead since the logout, so its refusal would say
    // nothing about age.
    std::string later = server.SocialAccessToken("100001");
    // Exactly 60 days, 5,184,000 seconds, so a token is refused as soon as it reaches that age.
    server.AdvanceClock(60LL * 24 * 3600);
    EXPECT_TRUE(IsError(http.Post(FACEBOOK_LOGIN, Json{{"token", later}}.dump(), "application/json"), 401, "unauthenticated"));
}

TEST(StudioAuth, GameLoginAdoptsTheInstallationUserOfANewPerson) {
    StudioServer server;
    auto anonymous = server.SignUpAnonymous();
    server.SetInventory(anonymous.uid, Json::parse(R"({"packs": [{"id": "Premium", "quantity": 4}]})"));
    // The anonymous user stands for what the device holds. Person 100001 has no game user yet, so
    // the login links this one instead of making another.
    auto login = server.LoginWithSocial("100001", &anonymous);
    EXPECT_EQ(login.gameUser.uid, anonymous.uid);
    EXPECT_EQ(Me(server, login.gameUser.idToken)["isAnonymous"], false);
    // The player keeps what the installation user had.
    Json inventory = BodyOf(server.Client().Get("/lumbra/v1/inventories", GameHeaders(login.gameUser.idToken)));
    // Reads by position, the first item of the third inventory, so reordering the answer breaks
    // this check.
    EXPECT_EQ(inventory[2]["items"][0]["quantity"], 4);
}

TEST(StudioAuth, GameLoginAnswersTheLinkedUserWhateverTheDeviceHolds) {
    StudioServer server;
    auto first = server.LoginWithSocial("100001");
    auto otherDevice = server.SignUpAnonymous();
    auto again = server.LoginWithSocial("100001", &otherDevice);
    EXPECT_EQ(again.gameUser.uid, first.gameUser.uid);
    // The other device's user stays anonymous and unlinked: another person may adopt it.
    EXPECT_EQ(Me(server, otherDevice.idToken)["isAnonymous"], true);
    EXPECT_EQ(server.LoginWithSocial("100002", &otherDevice).gameUser.uid, otherDevice.uid);
}

TEST(StudioAuth, GameLoginNeverSharesOnePersonsGameUser) {
    StudioServer server;
    // Linking happens here, and it is what makes Ana's user unavailable for adoption when it is
    // offered with another person's login.
    auto ana = server.LoginWithSocial("100001");
    // Rui logs in on Ana's device, which still holds Ana's game user.
    auto rui = server.LoginWithSocial("100002", &ana.gameUser);
    EXPECT_NE(rui.gameUser.uid, ana.gameUser.uid);
    EXPECT_EQ(server.LoginWithSocial("100001").gameUser.uid, ana.gameUser.uid);
}

TEST(StudioAuth, GameLoginChecksItsHeaders) {
    StudioServer server;
    auto ana = server.LoginWithSocial("100001");
    auto rui = server.LoginWithSocial("100002");
    httplib::Client http = server.Client();
    // Keeps the body a valid "{}" so that only the uid and the headers can cause a refusal.
    auto post = [&](const std::string& uid, const httplib::Headers& headers) {
        return http.Post(GameLoginPath(uid), headers, "{}", "application/json");
    };
    EXPECT_TRUE(IsError(post(ana.crossAppUser.uid, {}), 401, "unauthenticated"));
    // A genuine id token of the wrong kind is still refused: a game user's token cannot stand in
    // for a cross-app one.
    EXPECT_TRUE(
        IsError(post(ana.crossAppUser.uid, {{"X-Kelvo-Cross-App-User-Id-Token", ana.gameUser.idToken}}), 401, "unauthenticated"));
    // The token is valid but belongs to someone other than the uid in the path, hence 403 and not
    // 401.
    EXPECT_TRUE(
        IsError(post(rui.crossAppUser.uid, {{"X-Kelvo-Cross-App-User-Id-Token", ana.crossAppUser.idToken}}), 403, "forbidden"));
    // The game user token may be left out, as the successful call below does, but a broken one
    // fails the login rather than being ignored.
    EXPECT_TRUE(IsError(post(ana.crossAppUser.uid, {{"X-Kelvo-Cross-App-User-Id-Token", ana.crossAppUser.idToken},
                                                    {"X-Kelvo-Game-User-Id-Token", "broken"}}),
                        401, "unauthenticated"));
    EXPECT_TRUE(
        IsError(post("bad%20id", {{"X-Kelvo-Cross-App-User-Id-Token", ana.crossAppUser.idToken}}), 400, "invalid-argument"));
    // An array parses as JSON, yet the body must be an object.
    EXPECT_TRUE(IsError(http.Post(GameLoginPath(ana.crossAppUser.uid),
                                  {{"X-Kelvo-Cross-App-User-Id-Token", ana.crossAppUser.idToken}}, "[]", "application/json"),
                        400, "invalid-json"));
    auto ok = post(ana.crossAppUser.uid, {{"X-Kelvo-Cross-App-User-Id-Token", ana.crossAppUser.idToken}});
    ASSERT_TRUE(IsOk(ok));
    EXPECT_EQ(BodyOf(ok)["userId"], ana.gameUser.uid);
}

TEST(StudioAuth, LookupAnswersOnlyGameIdsOfLinkedUsers) {
    StudioServer server;
    httplib::Client http = server.Client();
    // An id nobody has logged in with is left out of the answer, not reported as an error; 100004
    // below is dropped the same way.
    EXPECT_EQ(BodyOf(http.Get("/auth/v3/users?fb_ids=100001")), Json::object());
    auto ana = server.LoginWithSocial("100001");
    auto rui = server.LoginWithSocial("100002");
    EXPECT_EQ(BodyOf(http.Get("/auth/v3/users?fb_ids=100001")), (Json{{"100001", {{"gameId", ana.gameUser.uid}}}}));
    EXPECT_EQ(BodyOf(http.Get("/auth/v3/users?fb_ids=100001,100002,100004")),
              (Json{{"100001", {{"gameId", ana.gameUser.uid}}}, {"100002", {{"gameId", rui.gameUser.uid}}}}));

    std::string many;
    // Builds 51 well-formed ids, 200000 to 200050, with no leading comma, so only their number can
    // be the reason for the refusal.
    for (int i = 0; i < 51; ++i) many += (i ? "," : "") + std::to_string(200000 + i);
    for (const std::string& query :
         {std::string("/auth/v3/users"), std::string("/auth/v3/users?fb_ids="), std::string("/auth/v3/users?fb_ids=1,,2"),
          std::string("/auth/v3/users?fb_ids=a%20b"), "/auth/v3/users?fb_ids=" + many}) {
        EXPECT_TRUE(IsError(http.Get(query), 400, "invalid-argument")) << query;
    }
}

}  // namespace
}  // namespace servertest
