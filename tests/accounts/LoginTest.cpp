// The login orchestration over doubles of the social network, the authentication module, the
// cloud save and the social analytics: what each login and logout does, what it reports, and
// the order in which attempts run.

#include <gtest/gtest.h>

#include <thread>

#include "LoginTestSupport.h"
#include "accounts/KLLogin.h"
#include "frame/ArgumentException.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using kl::KLLogin;
using kl::Providers;
using logintest::FakeAuth;
using logintest::FakeCloudSave;
using logintest::FakeSocialAnalytics;
using logintest::FakeSocialNetwork;

namespace {

// One report as a callback or an event received it. The thread is kept so that a test can compare
// it with its own, the one that steps the frames.
struct Result {
    bool success;
    std::string message;
    Providers provider;
    std::thread::id thread;
};

// Builds a KLLogin over the doubles for each test. The fixture shares ownership of the doubles, so
// a test scripts their answers beforehand and reads their recorded calls afterwards. Callback
// reports go to results, event reports to loginEvents and logoutEvents, which lets a test tell the
// two channels apart.
class LoginThreads : public ::testing::Test {
protected:
    // The hooks read the fixture's fields when they are called, not now, so a test can still
    // change sdkInitialized or storedToken after this has run.
    void SetUp() override {
        sdk.isInitialized = [this] { return sdkInitialized; };
        // Start-up stays pending: the completion is only stored, and the test decides when the SDK
        // is up by calling pendingInit.
        sdk.initialize = [this](std::function<void()> done) {
            ++sdkInits;
            pendingInit = std::move(done);
        };
        sdk.activateApp = [this] { ++activations; };
        sdk.currentAccessToken = [this] { return storedToken; };
        login = std::make_shared<KLLogin>(auth, social, cloud, analytics, sdk);
        // The subscriptions are members declared after login, so they are released before the
        // fixture lets go of it.
        loginSub = login->OnLogin().Subscribe([this](bool s, const std::string& m, Providers p) {
            loginEvents.push_back({s, m, p, std::this_thread::get_id()});
        });
        logoutSub = login->OnLogout().Subscribe([this](bool s, const std::string& m, Providers p) {
            logoutEvents.push_back({s, m, p, std::this_thread::get_id()});
        });
    }
    // Tests settle promises from workers; waiting here lets those jobs end while the members they
    // may touch still exist.
    void TearDown() override { async::WorkerPool::Shared().WaitIdle(); }

    // Every callback made here appends to the same vector, so the index in results is the order in
    // which the attempts reported.
    kl::IKLLoginResult Record() {
        return [this](bool s, const std::string& m, Providers p) { results.push_back({s, m, p, std::this_thread::get_id()}); };
    }
    // The access token is a distinctive text on purpose: tests search the log for it to prove that
    // it is not written there.
    static std::shared_ptr<kl::KLLoginUser> Player() {
        return std::make_shared<kl::KLLoginUser>("100001", "https://pictures.example/100001.png", "Ana Lima",
                                                 "secret-access-token", "100001");
    }
    // A Facebook login whose social step succeeded; the chain is left for the test.
    void StartFacebookLogin() {
        // The answer is queued before the login asks for it. The wait ends at the first recorded
        // authentication call, so it would not wait for a second login in the same test. A failed
        // ASSERT leaves only this helper, not the test that called it.
        social->loginAnswers.push_back({true, Player(), ""});
        login->Login(Record(), Providers::Facebook);
        ASSERT_TRUE(h.RunUntil([&] { return !auth->facebookCalls.empty(); }, 10));
    }
    void Frames(int n = 3) { h.Step(n); }

    // Declared first and so destroyed last: the capture spans the life of the engine and of the
    // login.
    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
    std::shared_ptr<FakeSocialNetwork> social = std::make_shared<FakeSocialNetwork>();
    std::shared_ptr<FakeCloudSave> cloud = std::make_shared<FakeCloudSave>();
    std::shared_ptr<FakeSocialAnalytics> analytics = std::make_shared<FakeSocialAnalytics>();
    kl::KLLoginSdk sdk;
    bool sdkInitialized = true;
    int sdkInits = 0;
    int activations = 0;
    std::function<void()> pendingInit;
    // Access token first, then the user id; empty means that no sign-in is stored.
    std::optional<std::pair<std::string, std::string>> storedToken;
    std::shared_ptr<KLLogin> login;
    async::ScopedSubscription loginSub;
    async::ScopedSubscription logoutSub;
    std::vector<Result> results;
    std::vector<Result> loginEvents;
    std::vector<Result> logoutEvents;
};

// A missing collaborator must be refused in the constructor, and the exception must name the
// parameter.
TEST_F(LoginThreads, EveryCollaboratorIsRequired) {
    struct Case {
        const char* name;
        bool a, s, c, y;
    };
    // Each of the first four rows leaves out one collaborator. The last leaves out all four and
    // expects "authProvider", which fixes that the authentication module is checked first.
    for (const Case& c : {Case{"authProvider", false, true, true, true}, Case{"socialNetwork", true, false, true, true},
                          Case{"cloudSaveServices", true, true, false, true}, Case{"socialAnalytics", true, true, true, false},
                          Case{"authProvider", false, false, false, false}}) {
        SCOPED_TRACE(c.name);
        try {
            KLLogin made(c.a ? auth : nullptr, c.s ? social : nullptr, c.c ? cloud : nullptr, c.y ? analytics : nullptr, sdk);
            ADD_FAILURE() << "accepted a null collaborator";
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), c.name);
        }
    }
}

// The successful path from end to end: social login, authentication, cloud save, report, then
// analytics. The authentication promise is settled on a worker, so the thread check proves that
// the report was brought back to the main thread.
TEST_F(LoginThreads, AFacebookLoginRunsTheChainAndFinishesOnTheMainThread) {
    auth->gameUserId = "anonymous-1";
    StartFacebookLogin();
    // The user is known as soon as the social step succeeds, while the authentication is still
    // open and nothing has been reported.
    ASSERT_NE(login->LoggedUser(), nullptr);
    EXPECT_EQ(login->LoggedUser()->UserId(), "100001");
    EXPECT_EQ(auth->facebookCalls[0].accessToken, "secret-access-token");
    EXPECT_EQ(auth->facebookCalls[0].facebookUserId, "100001");
    EXPECT_TRUE(results.empty());

    logintest::ResolveFromWorker(auth->facebookCalls[0].promise);
    ASSERT_TRUE(h.RunUntil([&] { return !results.empty(); }, 10));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].message, "Login finished successfully. Provider: Facebook");
    EXPECT_EQ(results[0].provider, Providers::Facebook);
    EXPECT_EQ(results[0].thread, std::this_thread::get_id());
    ASSERT_EQ(loginEvents.size(), 1u);
    EXPECT_EQ(loginEvents[0].message, results[0].message);
    EXPECT_TRUE(logoutEvents.empty());
    // The cloud save follows the game user that the chain ended with, not the "anonymous-1" it
    // began with.
    EXPECT_EQ(cloud->LastUserId(), "linked-1");
    EXPECT_TRUE(cloud->syncs.empty()) << "cloud save is disabled";
    EXPECT_TRUE(log.Contains("[KLLogin] Finished syncing with cloud save"));

    // The analytics wait for the friends list.
    ASSERT_TRUE(h.RunUntil([&] { return !analytics->logins.empty(); }, 10));
    // The analytics are awaited separately because the login reports without waiting for them.
    EXPECT_EQ(analytics->logins[0].action, kl::FacebookLoginAction::LogIn);
    EXPECT_EQ(analytics->logins[0].userId, "100001");
    EXPECT_EQ(analytics->logins[0].friends, 0u);
    EXPECT_TRUE(log.Contains("Logged user: [KLLoginUser: UserId=100001, Id=100001"));
    // The line describing the user is logged, yet no captured message may contain the access
    // token.
    for (const auto& line : log.Messages()) EXPECT_EQ(line.find("secret-access-token"), std::string::npos) << line;
}

// Two logins in one test: the first sync is resolved and the second rejected, so indexes 0 and 1
// of the calls, syncs and results belong to the first and second login.
TEST_F(LoginThreads, WithCloudSaveEnabledTheLoginWaitsForTheSyncAndFailsWithIt) {
    cloud->enabled = true;
    auth->gameUserId = "anonymous-1";
    // Makes the double accept installation logins at once, so the anonymous sign-in after the
    // failed login needs no promise settled by hand.
    auth->installationAnswer = true;

    StartFacebookLogin();
    logintest::ResolveFromWorker(auth->facebookCalls[0].promise);
    ASSERT_TRUE(h.RunUntil([&] { return !cloud->syncs.empty(); }, 10));
    // The sync runs for the new game user's path.
    EXPECT_EQ(cloud->LastUserId(), "linked-1");
    // A few frames give a premature report the chance to show up before its absence is checked.
    Frames();
    EXPECT_TRUE(results.empty());
    logintest::ResolveFromWorker(cloud->syncs[0]);
    ASSERT_TRUE(h.RunUntil([&] { return !results.empty(); }, 10));
    EXPECT_TRUE(results[0].success);

    // A rejected sync fails the login after the game user was replaced: a full logout follows.
    social->loginAnswers.push_back({true, Player(), ""});
    // StartFacebookLogin would not wait here, since the first login's call is already recorded;
    // the test waits for a count of two instead.
    login->Login(Record(), Providers::Facebook);
    ASSERT_TRUE(h.RunUntil([&] { return auth->facebookCalls.size() == 2; }, 10));
    logintest::ResolveFromWorker(auth->facebookCalls[1].promise);
    ASSERT_TRUE(h.RunUntil([&] { return cloud->syncs.size() == 2; }, 10));
    logintest::RejectFromWorker(cloud->syncs[1], "Remote save was not in a valid format");
    ASSERT_TRUE(h.RunUntil([&] { return results.size() == 2; }, 10));
    EXPECT_FALSE(results[1].success);
    EXPECT_EQ(results[1].message, "Remote save was not in a valid format");
    EXPECT_EQ(results[1].thread, std::this_thread::get_id());
    // The game user is logged out and one installation login follows, unlike a chain that fails
    // before the game user is replaced.
    EXPECT_EQ(auth->gameLogouts, 1);
    EXPECT_EQ(auth->installationCalls.size(), 1u);
    EXPECT_EQ(login->LoggedUser(), nullptr);
    EXPECT_TRUE(log.Contains("[KLLogin] Remote save was not in a valid format"));
}

// The authentication is rejected while the game user is still the anonymous one, so the clean-up
// must not touch that account: no game logout, no new installation login, and the cloud save keeps
// pointing at "anonymous-1".
TEST_F(LoginThreads, AFailedChainSignsOutTheSocialNetworkAndTheCrossAppUserButKeepsTheGameUser) {
    auth->gameUserId = "anonymous-1";
    auth->anonymous = true;
    // Stands for a cross-app user already signed in when the chain fails, so that the clean-up has
    // one to sign out.
    auth->serverUserId = "cross-1";
    StartFacebookLogin();
    logintest::RejectFromWorker(auth->facebookCalls[0].promise,
                                "Login with Facebook on KL Server failure. Error: 503 Detail: x.");
    ASSERT_TRUE(h.RunUntil([&] { return !results.empty(); }, 10));

    EXPECT_EQ(social->logoutCalls, 1);
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].message, "Login with Facebook on KL Server failure. Error: 503 Detail: x.");
    EXPECT_EQ(results[0].provider, Providers::Facebook);
    EXPECT_EQ(results[0].thread, std::this_thread::get_id());
    EXPECT_EQ(login->LoggedUser(), nullptr);
    EXPECT_EQ(auth->crossLogouts, 1);
    // The player's anonymous account, and whatever is tied to it, stays.
    EXPECT_EQ(auth->gameLogouts, 0);
    EXPECT_TRUE(auth->installationCalls.empty());
    EXPECT_EQ(auth->gameUserId, "anonymous-1");
    EXPECT_EQ(cloud->LastUserId(), "anonymous-1");
    EXPECT_TRUE(log.Contains("[KLLogin] Logging out of Facebook."));
    EXPECT_TRUE(log.HasErrors());
}

// The clean-up depends on the social logout: when that fails, the logged user and the cross-app
// user both stay. The login still reports the chain's own error, not the logout's.
TEST_F(LoginThreads, WhenTheSocialLogoutAfterAFailedChainFailsEverythingStaysAsItWas) {
    auth->gameUserId = "anonymous-1";
    social->logoutSucceeds = false;
    StartFacebookLogin();
    // Set once the login is under way; finding the same value at the end shows that the clean-up
    // stopped before the cross-app logout.
    auth->serverUserId = "cross-1";
    logintest::RejectFromWorker(auth->facebookCalls[0].promise, "chain failed");
    ASSERT_TRUE(h.RunUntil([&] { return !results.empty(); }, 10));
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].message, "chain failed");
    EXPECT_NE(login->LoggedUser(), nullptr);
    EXPECT_EQ(auth->crossLogouts, 0);
    EXPECT_EQ(auth->serverUserId, "cross-1");
}

// A login counts as successful only with a user: the third case carries success but a null user,
// and must still be reported as failed.
TEST_F(LoginThreads, FailedSocialLoginsReportTheSocialNetworksMessageWithoutAnAuthenticationCall) {
    struct Case {
        const char* name;
        FakeSocialNetwork::LoginAnswer answer;
        std::string message;
    };
    // The message is passed on unchanged, so a cancelled login reports an empty text rather than a
    // made-up one.
    const Case cases[] = {
        {"error", {false, nullptr, "Failed to login with Facebook: boom"}, "Failed to login with Facebook: boom"},
        {"cancelled", {false, nullptr, ""}, ""},
        // The SDK's "not initialised" answer may carry success without a user.
        {"success without user", {true, nullptr, "Facebook not Initialized"}, "Facebook not Initialized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that results[0] is this case's report. loginEvents is left to grow, which is
        // why three events are expected after the loop.
        results.clear();
        social->loginAnswers.push_back(c.answer);
        login->Login(Record(), Providers::Facebook);
        ASSERT_TRUE(h.RunUntil([&] { return !results.empty(); }, 10));
        EXPECT_FALSE(results[0].success);
        EXPECT_EQ(results[0].message, c.message);
        EXPECT_EQ(results[0].provider, Providers::Facebook);
        EXPECT_TRUE(auth->facebookCalls.empty());
        EXPECT_EQ(login->LoggedUser(), nullptr);
    }
    EXPECT_EQ(loginEvents.size(), 3u);
}

TEST_F(LoginThreads, TheFirebaseLoginReportsTheInstallationLoginsOutcome) {
    login->Login(Record(), Providers::Firebase);
    // No frame has been stepped yet: with nothing else queued, Login reaches the authentication
    // module before it returns.
    ASSERT_EQ(auth->installationCalls.size(), 1u);
    logintest::ResolveFromWorker(auth->installationCalls[0]);
    ASSERT_TRUE(h.RunUntil([&] { return !results.empty(); }, 10));
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].message, "Login finished successfully. Provider: Firebase");
    EXPECT_EQ(results[0].provider, Providers::Firebase);
    EXPECT_EQ(results[0].thread, std::this_thread::get_id());
    EXPECT_EQ(cloud->LastUserId(), "anonymous-2");

    // Already anonymous: refused at once by the authentication module.
    auth->installationAnswer = false;
    login->Login(nullptr, Providers::Firebase);
    // Also without a frame: a refusal is reported from inside the Login call. The count of two is
    // the earlier success plus this failure.
    ASSERT_EQ(loginEvents.size(), 2u);
    EXPECT_FALSE(loginEvents[1].success);
    EXPECT_EQ(loginEvents[1].message, "Anonymous sign in ecountered an error.\nUser is Already logged in.");
    EXPECT_EQ(loginEvents[1].provider, Providers::Firebase);
    EXPECT_EQ(results.size(), 1u) << "a null callback: only the event reports";
}

// The refusal comes within the call itself, and it is still raised as a logout event, not as a
// login event.
TEST_F(LoginThreads, AFacebookLogoutWhileSignedOutFailsWithoutAskingTheSocialNetwork) {
    login->Logout(Record(), Providers::Facebook);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].message, "Cannot logout from Facebook because it is not logged in");
    EXPECT_EQ(results[0].provider, Providers::Facebook);
    EXPECT_EQ(social->logoutCalls, 0);
    EXPECT_EQ(logoutEvents.size(), 1u);
    EXPECT_TRUE(loginEvents.empty());
}

// A Facebook logout is complete only when a new anonymous user has signed in, but its callback
// comes earlier. The login queued behind it makes that gap visible.
TEST_F(LoginThreads, AFacebookLogoutMovesThePlayerToANewAnonymousUser) {
    StartFacebookLogin();
    logintest::ResolveFromWorker(auth->facebookCalls[0].promise);
    ASSERT_TRUE(h.RunUntil([&] { return !results.empty(); }, 10));
    ASSERT_TRUE(login->IsLoggedIntoSocial());

    login->Logout(Record(), Providers::Facebook);
    login->Login(Record(), Providers::Firebase);  // waits for the logout, new user included
    // results[0] is the Facebook login and results[1] the logout; a report of the queued login
    // would be the third.
    ASSERT_TRUE(h.RunUntil([&] { return results.size() == 2; }, 10));
    EXPECT_TRUE(results[1].success);
    EXPECT_EQ(results[1].message, "Logged out successfully");
    EXPECT_EQ(login->LoggedUser(), nullptr);
    EXPECT_EQ(auth->crossLogouts, 1);
    EXPECT_EQ(auth->gameLogouts, 1);
    // This one call belongs to the logout itself; the queued login would make the second.
    ASSERT_EQ(auth->installationCalls.size(), 1u);
    // Cleared while the new anonymous user signs in...
    EXPECT_EQ(cloud->LastUserId(), "");
    Frames();
    EXPECT_EQ(results.size(), 2u) << "the queued login waits for the new game user";

    // ...and set once it has.
    logintest::ResolveFromWorker(auth->installationCalls[0]);
    // The second installation call is the queued login starting, which shows that the logout has
    // let go of the queue. That call is never resolved here, so "anonymous-2" below comes from the
    // logout's own sign-in.
    ASSERT_TRUE(h.RunUntil([&] { return auth->installationCalls.size() == 2; }, 10));
    EXPECT_EQ(cloud->userIds[cloud->userIds.size() - 1], "anonymous-2");
    ASSERT_EQ(logoutEvents.size(), 1u);
    EXPECT_EQ(logoutEvents[0].provider, Providers::Facebook);
}

// In contrast to a Facebook logout, no installation login follows, so the game user and the cloud
// save's user both stay empty.
TEST_F(LoginThreads, AFirebaseLogoutLeavesNoGameUser) {
    auth->gameUserId = "anonymous-1";
    login->Logout(Record(), Providers::Firebase);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].message, "Logged out successfully");
    EXPECT_EQ(results[0].provider, Providers::Firebase);
    EXPECT_EQ(auth->gameLogouts, 1);
    EXPECT_EQ(auth->GetGameUserId(), "");
    EXPECT_EQ(cloud->LastUserId(), "");
    EXPECT_TRUE(auth->installationCalls.empty());
}

// Four attempts run in turn: the Facebook login, the Firebase logout, the Firebase login, and the
// logout asked for inside that login's callback. Until the Facebook promise is resolved, the later
// ones may not start.
TEST_F(LoginThreads, AttemptsRunOneAtATimeInTheOrderAsked) {
    auth->gameUserId = "anonymous-1";
    StartFacebookLogin();
    login->Logout(Record(), Providers::Firebase);
    Frames();
    EXPECT_EQ(auth->gameLogouts, 0) << "the logout waits for the login in flight";

    // A callback that asks again is served after the one that called it.
    std::vector<std::string> order;
    // The callbacks hold order by reference, so the test must not end normally before both have
    // run; the wait for two entries sees to that.
    login->Login(
        [&](bool, const std::string&, Providers) {
            order.push_back("second login");
            login->Logout([&](bool, const std::string&, Providers) { order.push_back("nested logout"); }, Providers::Firebase);
        },
        Providers::Firebase);
    // Lets the queued Firebase login finish without a promise settled by hand.
    auth->installationAnswer = true;
    logintest::ResolveFromWorker(auth->facebookCalls[0].promise);
    // Twice the usual frame limit, as several attempts have to finish one after another.
    ASSERT_TRUE(h.RunUntil([&] { return order.size() == 2; }, 20));
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[0].message, "Login finished successfully. Provider: Facebook");
    EXPECT_EQ(results[1].message, "Logged out successfully");
    EXPECT_EQ(order[0], "second login");
    EXPECT_EQ(order[1], "nested logout");
    EXPECT_FALSE(login->IsBusy());
}

// Resume and focus can arrive together, so both lead to the same check and only one may be in
// flight.
TEST_F(LoginThreads, ResumeAndFocusReCheckTheSocialSignInOnce) {
    login->NotifyAppResume();
    EXPECT_EQ(social->statusCalls, 0) << "not signed in: nothing to check";

    social->loggedIn = true;
    login->NotifyAppResume();
    login->NotifyGotFocus();
    // Two notifications, one status call: the second came while the first check was still running.
    EXPECT_EQ(social->statusCalls, 1);
    EXPECT_TRUE(login->IsRefreshingLoginStatus());
    Frames();
    EXPECT_FALSE(login->IsRefreshingLoginStatus());
    EXPECT_TRUE(logoutEvents.empty()) << "still connected";

    // An invalid sign-in is logged out; only the event reports it.
    social->stillConnected = false;
    // Logging out of Facebook brings a new anonymous sign-in, which the double now accepts at
    // once.
    auth->installationAnswer = true;
    login->NotifyGotFocus();
    ASSERT_TRUE(h.RunUntil([&] { return !logoutEvents.empty(); }, 10));
    EXPECT_TRUE(logoutEvents[0].success);
    EXPECT_EQ(logoutEvents[0].provider, Providers::Facebook);
    // The login started this logout by itself, so there is no caller's callback to answer.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(social->logoutCalls, 1);
}

// Start-up has two parts: the cloud save gets its user at once, while the social sign-in has to
// wait for the SDK.
TEST_F(LoginThreads, StartUpWaitsForTheSdkThenRebuildsTheStoredSignIn) {
    sdkInitialized = false;
    social->loggedIn = true;
    social->me = std::make_shared<kl::KLSocialUser>("100001", "https://pictures.example/100001.png", "Ana Lima");
    storedToken = std::make_pair(std::string("stored-access-token"), std::string("100001"));
    auth->gameUserId = "linked-1";

    login->Initialize();
    // Initialized is already true although the SDK's completion is still pending, so it does not
    // mean that the stored user is available.
    EXPECT_TRUE(login->Initialized());
    EXPECT_EQ(sdkInits, 1);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(cloud->LastUserId(), "linked-1");
    Frames();
    EXPECT_EQ(social->userDataCalls, 0) << "the stored sign-in is only read once the SDK is up";

    // Completes the SDK's start by hand; the app activation follows within this very call.
    pendingInit();
    EXPECT_EQ(activations, 1);
    ASSERT_TRUE(h.RunUntil([&] { return login->LoggedUser() != nullptr; }, 10));
    EXPECT_EQ(login->LoggedUser()->UserId(), "100001");
    // The rebuilt user joins two sources: the token comes from the stored pair, the name from the
    // profile fetched from the social network.
    EXPECT_EQ(login->LoggedUser()->AccessTokenString(), "stored-access-token");
    EXPECT_EQ(login->LoggedUser()->Name(), "Ana Lima");
    EXPECT_TRUE(log.Contains("[KLLogin] LoggedUser: [KLLoginUser: UserId=100001"));
    for (const auto& line : log.Messages()) EXPECT_EQ(line.find("stored-access-token"), std::string::npos) << line;
}

// A stored token alone does not make a logged user: when the profile fetch yields null, none is
// set, and that is not logged as an error.
TEST_F(LoginThreads, StartUpWithAFailedUserFetchLeavesNoUserAndAnInitialisedSdkIsActivatedAtOnce) {
    social->loggedIn = true;
    social->me = nullptr;
    storedToken = std::make_pair(std::string("stored-access-token"), std::string("100001"));
    login->Initialize();
    EXPECT_EQ(sdkInits, 0);
    EXPECT_EQ(activations, 1);
    // The null profile leaves no visible change to wait for, so the wait combines the fetch having
    // been made with the login no longer being busy.
    ASSERT_TRUE(h.RunUntil([&] { return social->userDataCalls == 1 && !login->IsBusy(); }, 10));
    EXPECT_EQ(login->LoggedUser(), nullptr);
    EXPECT_FALSE(log.HasErrors());
}

}  // namespace
