// Sign-in, logout, the sign-in re-check, user data and profile pictures against the local server.
#include <sys/stat.h>

#include <filesystem>

#include "SocialTestSupport.h"
#include "platform/engine/ui/Sprite.h"

using socialtest::SocialFixture;
namespace fb = sdk::facebook;

namespace {

// Exercises signing in and out, the connection check, user data and pictures on the local server.
// A typical test prepares the login dialog or a server fault, starts a call, pumps until its
// callback fires and compares the result with the log, the analytics events and the number of API
// calls. Session state sits in the SDK's memory and in its file, so tests that imitate a restart
// reset the memory and keep the file, and loops over cases restore what a case changed. File modes
// are compared as permission bits, with -1 for a path that cannot be read.
int ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// The defaults look like a failed login without a message, so a test has to check called before it
// trusts the other members.
struct LoginOutcome {
    bool called = false;
    bool success = false;
    std::shared_ptr<kl::KLLoginUser> user;
    std::string message;
};

}  // namespace

class SocialSignIn : public SocialFixture {
protected:
    // Keeps a reference to out, which must therefore outlive the login. Each login needs a fresh
    // outcome, because a second answer into the same one is reported as a failure.
    kl::SocialLoginCallback Record(LoginOutcome& out) {
        return [&out](bool success, std::shared_ptr<kl::KLLoginUser> user, const std::string& message) {
            EXPECT_FALSE(out.called) << "the login callback ran twice";
            out = {true, success, std::move(user), message};
        };
    }
};

TEST_F(SocialSignIn, LoginBuildsThePlayerWithItsTokenAndNeverLogsTheToken) {
    LoginOutcome out;
    social->Login(Record(out));
    // The answer must come in a later frame, so callers can finish their own set-up after calling
    // Login.
    EXPECT_FALSE(out.called) << "answered inside the call";
    ASSERT_TRUE(Pump([&] { return out.called; }));

    ASSERT_TRUE(out.success) << out.message;
    EXPECT_EQ(out.message, "");
    ASSERT_NE(out.user, nullptr);
    EXPECT_EQ(out.user->Id(), "100001");
    EXPECT_EQ(out.user->UserId(), "100001");
    EXPECT_EQ(out.user->Name(), "Ana Lima");
    EXPECT_EQ(out.user->PictureUrl(), server.BaseUrl() + "/graph/v1/100001/picture");
    auto token = fb::FacebookLogin::CurrentAccessToken();
    ASSERT_TRUE(token.has_value());
    // Compared with the token the SDK holds, so the user and the session cannot drift apart
    // unnoticed.
    EXPECT_EQ(out.user->AccessTokenString(), token->tokenString);
    EXPECT_TRUE(social->IsLoggedIn());
    EXPECT_EQ(fb::FB::CallLog().Last("LogInWithReadPermissions")->Argument("permissions"), "public_profile,email,user_friends");

    EXPECT_TRUE(log.Contains("[KLSocial] Facebook user Id: 100001"));
    // The user id may be logged, the token may not; every captured line is searched for it.
    for (const auto& line : log.Messages()) EXPECT_EQ(line.find(token->tokenString), std::string::npos) << line;

    // The SDK keeps the sign-in in an owner-only file of its own.
    std::string file = fb::FacebookSession::SessionFilePath();
    // The file can restore a sign-in, so its owner alone may read and write it, and the folder is
    // closed to others as well.
    EXPECT_EQ(ModeOf(file), 0600);
    EXPECT_EQ(ModeOf(std::filesystem::path(file).parent_path().string()), 0700);
}

TEST_F(SocialSignIn, FailedLoginsAnswerFalseWithoutAUser) {
    // An empty messagePrefix demands an empty message, and an empty logged means that no log line
    // is looked for. The set-up receives the fixture as an argument, so the table itself captures
    // nothing.
    struct Case {
        const char* name;
        std::function<void(SocialSignIn&)> setUp;
        bool answersInsideTheCall;
        std::string messagePrefix;
        std::string logged;
    };
    // Just the SDK that has not started answers inside the call. A cancelled dialog and unreadable
    // user data give the same result: an empty message to the caller and the reason in the log.
    const Case cases[] = {
        // Even with a session stored, an SDK that has not started gives no user.
        {"sdk not initialised",
         [](SocialSignIn& t) {
             // The order matters: the session has to be stored first, since the reset SDK could
             // not sign in.
             t.LoginAs("100002");
             fb::FB::ResetForTests();
         },
         true, "Facebook not Initialized", ""},
        // A cancel must not pick up the older session.
        {"cancelled",
         [](SocialSignIn& t) {
             t.LoginAs("100002");
             fb::FacebookLogin::SetLoginDialog(fb::FacebookLogin::CancellingDialog());
         },
         false, "", "[KLSocial] Failed to fetch user data from Facebook."},
        {"wrong password",
         [](SocialSignIn&) { fb::FacebookLogin::SetLoginDialog(fb::FacebookLogin::FixedUserDialog("100003", "nope")); }, false,
         "HTTP 401", "[KLSocial] Failed to login with Facebook: HTTP 401"},
        {"player's data unreadable", [](SocialSignIn& t) { t.server.FailNext("/graph/v1/me", 500); }, false, "",
         "[KLSocial] Failed to fetch user data from Facebook."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog set by an earlier case would otherwise stay in place. It is set before setUp,
        // so a case can still put in its own.
        fb::FacebookLogin::SetLoginDialog(fb::FacebookLogin::FixedUserDialog("100001"));
        c.setUp(*this);
        // Taken after setUp, so the calls of a sign-in made there are not counted against the
        // login under test.
        std::size_t apiBefore = ApiCalls();
        log.Clear();
        LoginOutcome out;
        social->Login(Record(out));
        EXPECT_EQ(out.called, c.answersInsideTheCall);
        ASSERT_TRUE(Pump([&] { return out.called; }));
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.user, nullptr);
        // Only the start is compared, as the text after the status is not fixed here. With an
        // empty prefix this compares two empty texts and always holds, which is why the next check
        // exists.
        EXPECT_EQ(out.message.substr(0, c.messagePrefix.size()), c.messagePrefix);
        if (c.messagePrefix.empty()) {
            EXPECT_EQ(out.message, "");
        }
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        }
        if (std::string(c.name) == "cancelled") {
            EXPECT_EQ(ApiCalls(), apiBefore) << "a cancelled login read the old session";
        }
        // Back to a started SDK for the next case.
        if (!fb::FB::IsInitialized()) {
            fb::FB::Init();
            h.Step();
        }
    }
}

TEST_F(SocialSignIn, TheStoredSignInSurvivesARestartAndLogoutRemovesIt) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    // A new process: the SDK forgets everything in memory and reads its file.
    fb::FacebookSession::ResetForTests();
    // The reset also dropped the service address, so it has to be set again before anything is
    // asked.
    fb::FacebookSession::SetServiceAddress(server.BaseUrl());
    // A new object has no caches from the first sign-in, so the answers below rest on the stored
    // session.
    social = MakeSocial();
    EXPECT_TRUE(social->IsLoggedIn());
    std::shared_ptr<kl::KLSocialUser> me;
    bool done = false;
    social->FetchUserData("me", [&](std::shared_ptr<kl::KLSocialUser> user) {
        me = user;
        done = true;
    });
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->Name(), "Ana Lima");

    bool loggedOut = false;
    social->Logout([&](bool, const std::string&) { loggedOut = true; });
    ASSERT_TRUE(Pump([&] { return loggedOut; }));
    EXPECT_FALSE(std::filesystem::exists(fb::FacebookSession::SessionFilePath()));
    // Forgetting the memory once more forces the answer to come from disk, where the session must
    // be gone too.
    fb::FacebookSession::ResetForTests();
    EXPECT_FALSE(social->IsLoggedIn());
}

TEST_F(SocialSignIn, LogoutSendsTheEventWithTheCachedFriendsThenDropsTheCaches) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    // Kept now because the session no longer has it after the logout; the last check needs it.
    std::string oldToken = fb::FacebookLogin::CurrentAccessToken()->tokenString;
    bool fetched = false;
    social->FetchFriends([&](auto) { fetched = true; });
    social->FetchSocialRequests(nullptr);
    // The requests were fetched without a callback, so their arrival shows in the cache alone.
    // Both caches must be full before the logout, or the checks that they were dropped would prove
    // nothing.
    ASSERT_TRUE(Pump([&] { return fetched && social->CachedRequests() != nullptr; }));
    std::size_t apiBefore = ApiCalls();

    bool called = false;
    bool success = false;
    std::string message;
    social->Logout([&](bool ok, const std::string& text) {
        called = true;
        success = ok;
        message = text;
    });
    ASSERT_TRUE(Pump([&] { return called; }));
    EXPECT_TRUE(success);
    EXPECT_EQ(message, "Logged out successfully");
    EXPECT_FALSE(social->IsLoggedIn());
    EXPECT_EQ(social->CachedFriends(), nullptr);
    EXPECT_EQ(social->CachedRequests(), nullptr);
    // The friends count in the event comes from the cache; a fresh fetch would have raised this
    // number.
    EXPECT_EQ(ApiCalls(), apiBefore) << "the cached friends were fetched again";

    auto events = analytics->Events("kl_facebook_login");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Param("fb_action"), "fb_action=logout");
    // The event names the player although the sign-in has already ended when the callback runs.
    EXPECT_EQ(events[0].Param("fb_id"), "fb_id=100001");
    EXPECT_EQ(events[0].Param("fb_friends_in_app"), "fb_friends_in_app=2");

    // The token no longer works on the service either.
    Settle();
    // The default of 0 stands for an answer without a status, so a token that still worked would
    // fail here.
    EXPECT_EQ(GraphAs(oldToken, "GET", "/graph/v1/me?fields=id").value("status", 0), 401);
}

TEST_F(SocialSignIn, LogoutWithoutCachedFriendsSendsNoFriendsCount) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    bool called = false;
    social->Logout([&](bool ok, const std::string&) {
        called = true;
        EXPECT_TRUE(ok);
    });
    ASSERT_TRUE(Pump([&] { return called; }));
    auto events = analytics->Events("kl_facebook_login");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Param("fb_action"), "fb_action=logout");
    // An unknown count is left out instead of being sent as 0, which would read as having no
    // friends in the app.
    EXPECT_FALSE(events[0].Has("fb_friends_in_app"));
    // The fresh fetch after the logout fails.
    EXPECT_TRUE(log.Contains("[KLSocial] Error fetching friends: HTTP 401"));
}

TEST_F(SocialSignIn, LogoutThatTheSdkNeverReportsFailsAfterItsTimeOut) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    auto token = fb::FacebookLogin::CurrentAccessToken();
    bool called = false;
    // Starts as true, so the false expected below can only come from the callback.
    bool success = true;
    std::string message;
    social->Logout([&](bool ok, const std::string& text) {
        called = true;
        success = ok;
        message = text;
    });
    // An SDK stuck in its signed-in state.
    fb::FacebookSession::SetAccessToken(token);
    // 19 steps of 0.5 seconds make 9.5 without an answer; 4 more make 11.5, by which time it must
    // have come. The time-out therefore has to lie between the two.
    h.Step(19, 0.5);
    EXPECT_FALSE(called) << "gave up before the time-out";
    h.Step(4, 0.5);
    ASSERT_TRUE(called);
    EXPECT_FALSE(success);
    EXPECT_EQ(message, "Facebook logout did not finish in time");
    // The logout event belongs to a finished logout, so giving up logs none.
    EXPECT_TRUE(analytics->Events("kl_facebook_login").empty());
}

TEST_F(SocialSignIn, ConnectionStatusWhileSignedOutAnswersFalseAtTheEndOfTheFrame) {
    bool called = false;
    bool connected = true;
    social->FetchAppConnectionStatus([&](bool still, const std::string& message) {
        called = true;
        connected = still;
        EXPECT_EQ(message, "");
    });
    EXPECT_FALSE(called);
    // A single frame is enough, as there is no request to wait for.
    h.Step();
    EXPECT_TRUE(called);
    EXPECT_FALSE(connected);
    EXPECT_EQ(ApiCalls(), 0u);
}

TEST_F(SocialSignIn, OnlyARefusedTokenEndsTheSignIn) {
    // Two separate outcomes: a check can fail with an error and still report the player as
    // connected, because an unreachable or busy service says nothing about the token.
    struct Case {
        const char* name;
        std::function<void(SocialSignIn&)> setUp;
        bool stillConnected;
        bool hasError;
    };
    const Case cases[] = {
        {"answered", [](SocialSignIn&) {}, true, false},
        {"service fault", [](SocialSignIn& t) { t.server.FailNext("/graph/v1/me", 503); }, true, true},
        {"throttled", [](SocialSignIn& t) { t.server.FailNext("/graph/v1/me", 429); }, true, true},
        {"no answer",
         [](SocialSignIn& t) {
             testsupport::Fault fault;
             fault.pathPrefix = "/graph/v1/me";
             fault.close = true;
             // Every attempt: the HTTP layer retries once on a fresh connection.
             fault.count = -1;
             t.server.AddFault(fault);
         },
         true, true},
        {"token revoked",
         [](SocialSignIn& t) {
             // Revoked by a direct request to the service, so the SDK still holds the token and
             // believes in it until the check is refused.
             auto token = fb::FacebookLogin::CurrentAccessToken()->tokenString;
             httplib::Client http = t.server.Client();
             http.Post("/social/v1/logout", {{"Authorization", "Bearer " + token}}, "{}", "application/json");
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs in for every case, so each starts from a valid token whatever the case before it
        // did.
        ASSERT_NE(LoginAs("100001"), nullptr);
        c.setUp(*this);
        bool called = false;
        // Starts as the opposite of the expected value, so it matches only if the callback has set
        // it.
        bool connected = !c.stillConnected;
        std::string error;
        social->FetchAppConnectionStatus([&](bool still, const std::string& message) {
            called = true;
            connected = still;
            error = message;
        });
        ASSERT_TRUE(Pump([&] { return called; }));
        EXPECT_EQ(connected, c.stillConnected) << error;
        EXPECT_EQ(!error.empty(), c.hasError) << error;
        // The fault without a limit would otherwise go on to break the next sign-in, which reads
        // the same path.
        server.ClearFaults();
    }
}

TEST_F(SocialSignIn, UserDataOfThePlayerAndFriendsOnlyForPlainIds) {
    ASSERT_NE(LoginAs("100001"), nullptr);
    auto fetch = [&](const std::string& id) {
        std::shared_ptr<kl::KLSocialUser> user;
        bool done = false;
        social->FetchUserData(id, [&](std::shared_ptr<kl::KLSocialUser> u) {
            user = u;
            done = true;
        });
        EXPECT_TRUE(Pump([&] { return done; }));
        return user;
    };
    auto friendUser = fetch("100002");
    ASSERT_NE(friendUser, nullptr);
    EXPECT_EQ(friendUser->Name(), "Rui Sousa");
    EXPECT_EQ(friendUser->PictureUrl(), server.BaseUrl() + "/graph/v1/100002/picture");

    // Not a friend: the network refuses, the module logs and answers null.
    EXPECT_EQ(fetch("100004"), nullptr);
    EXPECT_TRUE(log.Contains("[KLSocial] Error fetching user data: HTTP 403"));

    // Ids that would reach another object never leave the module.
    std::size_t before = ApiCalls();
    // These are refused inside the call, with null and without a pump, unlike an id that the
    // service turns down, whose answer arrives later.
    for (const char* hostile : {"100002/friends", "me?fields=email", "100002&ids=100003", "..", ""}) {
        bool called = false;
        social->FetchUserData(hostile, [&](std::shared_ptr<kl::KLSocialUser> u) {
            called = true;
            EXPECT_EQ(u, nullptr);
        });
        EXPECT_TRUE(called) << hostile;
    }
    EXPECT_EQ(ApiCalls(), before);
}

TEST_F(SocialSignIn, UserDataWhileSignedOutWarnsAndStillAsks) {
    // Starts with a user, so the null expected below must come from the callback.
    std::shared_ptr<kl::KLSocialUser> user = std::make_shared<kl::KLSocialUser>();
    bool done = false;
    social->FetchUserData("me", [&](std::shared_ptr<kl::KLSocialUser> u) {
        user = u;
        done = true;
    });
    EXPECT_TRUE(log.Contains("[KLSocial] Not logged in Facebook to fetch user data"));
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(user, nullptr);
    // The missing sign-in warns but does not block: one request goes out, and the service refuses
    // it.
    EXPECT_EQ(ApiCalls(), 1u);
    EXPECT_TRUE(log.Contains("[KLSocial] Error fetching user data: HTTP 401"));
}

TEST_F(SocialSignIn, ProfilePictureBecomesASpriteOfTheWholeImage) {
    auto user = LoginAs("100001");
    ASSERT_NE(user, nullptr);
    std::shared_ptr<engine::Sprite> sprite;
    bool done = false;
    user->FetchPictureTexture([&](std::shared_ptr<engine::Sprite> s) {
        sprite = s;
        done = true;
    });
    EXPECT_FALSE(done);
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->texture(), nullptr);
    // The server's picture is 50 by 50, and the sprite's rectangle must cover all of it. The pivot
    // is at 0, 0, and one pixel per unit makes the sprite 50 units wide.
    EXPECT_EQ(sprite->texture()->width(), 50);
    EXPECT_EQ(sprite->texture()->height(), 50);
    EXPECT_EQ(sprite->rect().width, 50);
    EXPECT_EQ(sprite->rect().height, 50);
    EXPECT_EQ(sprite->normalizedPivot().x, 0);
    EXPECT_EQ(sprite->normalizedPivot().y, 0);
    EXPECT_EQ(sprite->pixelsPerUnit(), 1);
    // A null callback is allowed.
    user->FetchPictureTexture(nullptr);
    // Gives the download time to finish, since the null callback matters when the picture arrives.
    Settle();
}

TEST_F(SocialSignIn, ProfilePictureFailuresGiveNull) {
    const std::string base = server.BaseUrl();
    struct Case {
        std::string url;
        bool requested;
    };
    const Case cases[] = {
        {base + "/graph/v1/999999/picture", true},  // unknown user: 404
        {base + "/social/v1/users", true},          // not a picture
        {"http://pics.example/1.png", false},       // plain http off this machine
        {"http://127.0.0.1@pics.example/1.png", false},
        {"ftp://127.0.0.1/1.png", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        kl::KLSocialUser user("1", c.url, "x");
        bool done = false;
        std::shared_ptr<engine::Sprite> sprite;
        user.FetchPictureTexture([&](std::shared_ptr<engine::Sprite> s) {
            done = true;
            sprite = s;
        });
        // Refused addresses answer later as well, so callers see one order of events whether or
        // not a request was made.
        EXPECT_FALSE(done) << "answered inside the call";
        // Has to be read before pumping, because a finished request no longer counts as in flight.
        EXPECT_EQ(engine::HttpClient::Shared().InFlightCount() > 0, c.requested);
        ASSERT_TRUE(Pump([&] { return done; }));
        EXPECT_EQ(sprite, nullptr);
    }
}
