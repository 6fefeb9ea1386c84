/*
 * Exercises the server's identity calls over HTTP: sign-up, refresh, sign-out and custom-token
 * sign-in. A test starts its own StudioServer, gets a client from it and drives the calls through
 * the path and body helpers. Tokens returned by one call are fed into the next, so the order of
 * calls matters: a refresh needs a prior sign-up, and a custom token needs a social login first.
 * Expiry is reached by moving the server's clock instead of waiting.
 */
#include "ServerTest.h"

namespace servertest {
namespace {

// The call part may hold further slashes: "game" with "accounts/me" gives
// /identity/v1/projects/game/accounts/me.
std::string Project(const std::string& project, const std::string& call) {
    return "/identity/v1/projects/" + project + "/" + call;
}

// Takes parsed Json, so it can send just well-formed bodies; tests of malformed text call
// http.Post directly.
httplib::Result Post(httplib::Client& http, const std::string& path, const Json& body) {
    return http.Post(path, body.dump(), "application/json");
}

TEST(Identity, AnonymousSignUpGivesAWorkingIdentity) {
    StudioServer server;
    httplib::Client http = server.Client();
    auto answer = http.Post(Project("game", "signUp"), "{}", "application/json");
    ASSERT_TRUE(IsOk(answer));
    Json body = BodyOf(answer);
    EXPECT_EQ(body["isAnonymous"], true);
    EXPECT_EQ(body["expiresIn"], 3600);
    ASSERT_TRUE(body["uid"].is_string());
    EXPECT_NE(body["idToken"], body["refreshToken"]);

    // The ID token from sign-up has to work at once, and must lead back to the same uid.
    Json me = BodyOf(http.Get(Project("game", "accounts/me"), Bearer(body["idToken"])));
    EXPECT_EQ(me["uid"], body["uid"]);
    EXPECT_EQ(me["isAnonymous"], true);
    EXPECT_EQ(me["provider"], "anonymous");
    // Each sign-up is a new user.
    EXPECT_NE(server.SignUpAnonymous().uid, server.SignUpAnonymous().uid);
}

TEST(Identity, ProjectsKeepTheirUsersApart) {
    StudioServer server;
    httplib::Client http = server.Client();
    auto game = server.SignUpAnonymous("game");
    auto auth = server.SignUpAnonymous("authServer");
    EXPECT_TRUE(IsOk(http.Get(Project("authServer", "accounts/me"), Bearer(auth.idToken))));
    // A token that is good on its own project gets 401 on another one, for ID and refresh tokens
    // alike. A project the server does not know gets 404 instead.
    EXPECT_TRUE(IsError(http.Get(Project("authServer", "accounts/me"), Bearer(game.idToken)), 401, "unauthenticated"));
    EXPECT_TRUE(IsError(Post(http, Project("game", "token"), {{"refreshToken", auth.refreshToken}}), 401, "unauthenticated"));
    EXPECT_TRUE(IsError(http.Post(Project("other", "signUp"), "{}", "application/json"), 404, "not-found"));
}

TEST(Identity, RefreshGivesAFreshTokenUntilSignOut) {
    StudioServer server({.idTokenSeconds = 100});
    httplib::Client http = server.Client();
    auto user = server.SignUpAnonymous();
    // The clock moves by exactly the lifetime, so a token is already refused when its age equals
    // idTokenSeconds: 100 of 100 seconds.
    server.AdvanceClock(100);
    EXPECT_TRUE(IsError(http.Get(Project("game", "accounts/me"), Bearer(user.idToken)), 401, "unauthenticated"));

    // The refresh token outlives the ID token and is not replaced: the answer carries the same one
    // back.
    auto refreshed = Post(http, Project("game", "token"), {{"refreshToken", user.refreshToken}});
    ASSERT_TRUE(IsOk(refreshed));
    Json body = BodyOf(refreshed);
    EXPECT_EQ(body["uid"], user.uid);
    EXPECT_EQ(body["refreshToken"], user.refreshToken);
    EXPECT_EQ(body["isAnonymous"], true);
    // The clock has not moved since the old token was refused, so this passes only because the new
    // token got a lifetime of its own.
    EXPECT_TRUE(IsOk(http.Get(Project("game", "accounts/me"), Bearer(body["idToken"]))));

    // Signing out ends the refresh token that had just worked.
    ASSERT_TRUE(IsOk(Post(http, Project("game", "signOut"), {{"refreshToken", user.refreshToken}})));
    EXPECT_TRUE(IsError(Post(http, Project("game", "token"), {{"refreshToken", user.refreshToken}}), 401, "unauthenticated"));
}

TEST(Identity, BrokenTokensAreRefused) {
    StudioServer server;
    httplib::Client http = server.Client();
    std::string token = server.SignUpAnonymous().idToken;
    auto first = token.find('.');
    auto last = token.rfind('.');
    // Works on a copy, so the token itself stays intact for the last check. The new character
    // differs in every case: 'A' becomes 'B', anything else becomes 'A'.
    auto flip = [](std::string text, size_t at) {
        text[at] = text[at] == 'A' ? 'B' : 'A';
        return text;
    };
    // Covers text with too few parts, three parts of junk, one changed character in each of the
    // token's three parts, a missing last part, an extra character at the end and a missing first
    // part.
    for (const std::string& broken :
         {std::string(), std::string("abc"), std::string("a.b"), std::string("a.b.c"), flip(token, 2), flip(token, first + 3),
          flip(token, last + 3), token.substr(0, last), token + "A", token.substr(first + 1)}) {
        EXPECT_TRUE(IsError(http.Get(Project("game", "accounts/me"), Bearer(broken)), 401, "unauthenticated"))
            << "token " << broken;
    }
    // The untouched token still passes, so the refusals above came from the changes and not from
    // the user or the clock.
    EXPECT_TRUE(IsOk(http.Get(Project("game", "accounts/me"), Bearer(token))));
}

TEST(Identity, CustomTokensSignInOnlyOnTheirProjectAndUntilTheyExpire) {
    StudioServer server;
    httplib::Client http = server.Client();
    std::string access = server.SocialAccessToken("100001");
    std::string custom = BodyOf(Post(http, "/auth/v3/users/actions/facebook/login", {{"token", access}}))["token"];

    // Tried on the wrong project first: the refusal must not use the token up, as the next call
    // needs it.
    EXPECT_TRUE(IsError(Post(http, Project("game", "signInWithCustomToken"), {{"token", custom}}), 401, "unauthenticated"));
    auto signedIn = Post(http, Project("authServer", "signInWithCustomToken"), {{"token", custom}});
    ASSERT_TRUE(IsOk(signedIn));
    EXPECT_EQ(BodyOf(signedIn)["isAnonymous"], false);
    // An identity token is not a custom token.
    EXPECT_TRUE(IsError(Post(http, Project("authServer", "signInWithCustomToken"), {{"token", BodyOf(signedIn)["idToken"]}}), 401,
                        "unauthenticated"));

    server.AdvanceClock(3600);
    EXPECT_TRUE(IsError(Post(http, Project("authServer", "signInWithCustomToken"), {{"token", custom}}), 401, "unauthenticated"));
}

TEST(Identity, MalformedBodiesAreRefused) {
    StudioServer server;
    httplib::Client http = server.Client();
    struct Case {
        std::string call, body, code;
    };
    // Text that parses but is not an object, such as [] or [1], counts as invalid-json, as does an
    // empty body. An object whose field is missing or not a string is invalid-argument.
    for (const Case& c : std::vector<Case>{{"signInWithCustomToken", "{", "invalid-json"},
                                           {"signInWithCustomToken", "[]", "invalid-json"},
                                           {"signInWithCustomToken", "", "invalid-json"},
                                           {"signInWithCustomToken", "{}", "invalid-argument"},
                                           {"signInWithCustomToken", R"({"token": 5})", "invalid-argument"},
                                           {"token", R"({"refreshToken": null})", "invalid-argument"},
                                           {"token", "nope", "invalid-json"},
                                           {"signOut", "{}", "invalid-argument"},
                                           {"signUp", "[1]", "invalid-json"}}) {
        EXPECT_TRUE(IsError(http.Post(Project("game", c.call), c.body, "application/json"), 400, c.code))
            << c.call << " " << c.body;
    }
}

}  // namespace
}  // namespace servertest
