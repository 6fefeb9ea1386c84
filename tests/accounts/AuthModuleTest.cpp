// The authentication module: users and tokens, the installation login, the social-network login
// chain through the studio's authentication server, and what it reports when a step fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "AuthTestSupport.h"
#include "accounts/KLAuth.h"
#include "frame/KLException.h"
#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"

using authtest::Outcome;
using authtest::Watch;
using kl::KLAuth;
using kl::KLAuthResult;
using kl::Providers;

namespace {

// Exercises KLAuth first without a server and then through a proxy that records requests and can
// replace answers. The social login it follows is a chain: a lookup of the linked game user runs
// beside the Facebook login, whose custom token signs into the cross-app project. The game login
// then waits for both and returns the token for the game project. It carries the current game
// user's token only when the lookup found nobody linked. Watch and TokenAnswer capture promises
// and callbacks, which settle while the tests pump the main loop.
kl::KLStatusCode CodeOf(const std::exception_ptr& error) {
    try {
        // The pointer must hold an exception, since rethrowing a null one is undefined; callers
        // ask only after a rejection.
        std::rethrow_exception(error);
    } catch (const kl::KLException& e) {
        return e.ErrorCode;
    } catch (...) {}
    // Reached for an exception of another type. OK differs from the ERROR_OPERATION the callers
    // expect, so such an exception still fails their check.
    return kl::KLStatusCode::OK;
}

// What a token callback received, and where.
struct TokenAnswer {
    std::atomic<int> calls{0};
    std::optional<KLAuthResult> result;
    std::thread::id thread;

    kl::IKLAuthResult Callback() {
        // Captures this, so the TokenAnswer must outlive the request. The count goes up last: a
        // thread that sees it above zero can read the result and the thread id.
        return [this](const KLAuthResult& r) {
            result = r;
            thread = std::this_thread::get_id();
            ++calls;
        };
    }
};

// The four sets have distinct app ids and keys, so a test can tell from those two values which set
// was chosen.
kl::KLAuthServerOptions SampleOptions() {
    kl::KLAuthServerOptions options;
    options.androidDevelopment = {"1:100000000001:android:00000000000000a1", "key-android-dev", ""};
    options.androidProduction = {"1:1000000000002:android:00000000000000a2", "key-android-prod", ""};
    options.iosDevelopment = {"1:100000000001:ios:00000000000000b1", "key-ios-dev", ""};
    options.iosProduction = {"1:1000000000002:ios:00000000000000b2", "key-ios-prod", "authServer"};
    return options;
}

// ---- without a server -----------------------------------------------------------------------

class KLAuthModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is in place before a test creates its KLAuth. The two addresses differ
        // only in their path, which shows which one Initialize picked.
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(
            kl::BuildConfig::FromJson(nlohmann::json{{"productionServerAddress", "http://127.0.0.1:9/production"},
                                                     {"developmentServerAddress", "http://127.0.0.1:9/development"},
                                                     {"isServerDevEnvironment", true}})));
    }
    // Workers end before the engine does.
    void TearDown() override { async::WorkerPool::Shared().WaitIdle(); }
    // Members are destroyed in reverse order, so the log capture declared here outlives the engine
    // below it.
    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
};

TEST_F(KLAuthModule, WithNobodySignedInTokenRequestsFailAtOnceAndTheGettersAnswerEmpty) {
    auto auth = kl::KLAuthFactory::Create(SampleOptions());
    auth->Initialize();
    EXPECT_TRUE(auth->Initialized());
    EXPECT_EQ(auth->GetGameUserId(), "");
    EXPECT_EQ(auth->GetServerUserId(), std::nullopt);
    EXPECT_FALSE(auth->IsAnonymous());

    using Request = void (KLAuth::*)(kl::IKLAuthResult, Providers);
    // The casts name the overload that takes a callback and a provider. With two requests and two
    // providers, four combinations run.
    for (Request request : {static_cast<Request>(&KLAuth::GetGameIdToken), static_cast<Request>(&KLAuth::GetCrossAppIdToken)}) {
        for (Providers provider : {Providers::Facebook, Providers::Firebase}) {
            TokenAnswer answer;
            log.Clear();
            ((*auth).*request)(answer.Callback(), provider);
            // Answered inside the call, on the caller's thread.
            ASSERT_EQ(answer.calls.load(), 1);
            EXPECT_EQ(answer.thread, std::this_thread::get_id());
            EXPECT_FALSE(answer.result->Success);
            EXPECT_EQ(answer.result->Message, "There is no user logged here.");
            EXPECT_EQ(answer.result->Token, "");
            EXPECT_EQ(answer.result->UserId, "");
            // The provider is an echo of the argument, also on failure; it is not derived from a
            // user, as there is none.
            EXPECT_EQ(answer.result->ProviderId, provider);
            EXPECT_TRUE(log.Contains("[KLAuth] Trying to get the user token from Firebase Server project."));
            EXPECT_TRUE(log.Contains("[KLAuth] There is no user logged here."));
            EXPECT_TRUE(log.HasErrors());
        }
    }
}

TEST_F(KLAuthModule, TheIdentityServiceFollowsTheStorageServicesAddressUnlessOneIsSet) {
    auto auth = kl::KLAuthFactory::Create(SampleOptions());
    auth->Initialize();
    // The fixture sets isServerDevEnvironment to true, which selects the development address for
    // the identity service.
    EXPECT_EQ(firebase::auth::FirebaseAuth::ServiceAddress(), "http://127.0.0.1:9/development");
    firebase::auth::FirebaseAuth::SetServiceAddress("http://127.0.0.1:9/chosen");
    // Initialising again must not overwrite an address that was set by hand in between.
    auth->Initialize();
    EXPECT_EQ(firebase::auth::FirebaseAuth::ServiceAddress(), "http://127.0.0.1:9/chosen");
}

TEST_F(KLAuthModule, LogoutsWithNobodySignedInLogAndTheGameLogoutStillRaisesItsEvent) {
    auto auth = kl::KLAuthFactory::Create(SampleOptions());
    auth->Initialize();
    int loggedOff = 0;
    int loggedIn = 0;
    auto off = auth->LoggedOffFromGameAuth().Subscribe([&] { ++loggedOff; });
    auto in = auth->LoggedIntoGameAuth().Subscribe([&] { ++loggedIn; });
    auth->LogoutGameUser();
    auth->LogoutCrossUser();
    // Checked after both logouts, so a count of one also shows that the cross-app logout does not
    // raise the game event.
    EXPECT_EQ(loggedOff, 1);
    EXPECT_EQ(loggedIn, 0);
    EXPECT_TRUE(log.Contains("[KLAuth] There is no game user logged."));
    EXPECT_TRUE(log.Contains("[KLAuth] There is no server user logged."));
}

TEST_F(KLAuthModule, TheSecondAppTakesTheOptionSetOfItsPlatformAndServer) {
    struct Case {
        engine::RuntimePlatform platform;
        bool debugBuild;
        const char* appId;
        const char* apiKey;
    };
    const Case cases[] = {
        {engine::RuntimePlatform::Android, true, "1:100000000001:android:00000000000000a1", "key-android-dev"},
        {engine::RuntimePlatform::Android, false, "1:1000000000002:android:00000000000000a2", "key-android-prod"},
        {engine::RuntimePlatform::IPhonePlayer, true, "1:100000000001:ios:00000000000000b1", "key-ios-dev"},
        // Every platform other than Android takes the iOS set.
        {engine::RuntimePlatform::LinuxPlayer, false, "1:1000000000002:ios:00000000000000b2", "key-ios-prod"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(engine::ToString(c.platform) + std::string(c.debugBuild ? " debug" : " release"));
        // An existing app of the same name is kept by Initialize, so without this reset each later
        // case would still see the options of the first.
        sdk::firebase::FirebaseApp::ResetForTests();
        engine::Application::SetPlatform(c.platform);
        engine::Application::SetDebugBuild(c.debugBuild);
        auto auth = kl::KLAuthFactory::Create(SampleOptions());
        auth->Initialize();
        // The debug flag alone decides here. The fixture's isServerDevEnvironment stays true in
        // all four cases, yet release builds take the production set.
        EXPECT_EQ(auth->UsesDevAuthServer(), c.debugBuild);
        EXPECT_EQ(auth->ServerAppOptions().appId, c.appId);
        EXPECT_EQ(auth->ServerAppOptions().apiKey, c.apiKey);
        EXPECT_EQ(auth->ServerAppOptions().projectId, "authServer");
        auto* app = sdk::firebase::FirebaseApp::GetInstance(KLAuth::SERVER_APP_NAME);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->Options().appId, c.appId);
        // A second initialisation (after a reset of the frame) keeps the app of that name.
        auth->Initialize();
        // Compares the addresses: the app is the same object, so pointers obtained before the
        // second initialisation remain usable.
        EXPECT_EQ(sdk::firebase::FirebaseApp::GetInstance(KLAuth::SERVER_APP_NAME), app);
    }
}

TEST_F(KLAuthModule, TheOptionSetsComeFromTheBuildsAsset) {
    const auto folder = h.dataFolder() / "resources";
    std::filesystem::create_directories(folder);
    // Only the Android production set is in the asset. The test sets no platform or build kind, so
    // it relies on the engine's starting state selecting that one.
    std::ofstream(folder / "KLAuthServerOptions.json") << R"({"$type": "KLAuthServerOptions",
        "android": {"production": {"appId": "1:1000000000002:android:00000000000000c2", "apiKey": "asset-key"}}})";
    engine::Resources::SetRootFolder(folder);
    auto auth = kl::KLAuthFactory::Create();
    auth->Initialize();
    EXPECT_EQ(auth->ServerAppOptions().appId, "1:1000000000002:android:00000000000000c2");
    EXPECT_EQ(auth->ServerAppOptions().apiKey, "asset-key");

    // Without the asset the app is still made (the stand-in needs no keys), and it is said.
    std::filesystem::remove(folder / "KLAuthServerOptions.json");
    engine::Resources::SetRootFolder(folder);
    // Without this the app made from the asset would be kept, and its options could hide that the
    // asset is gone.
    sdk::firebase::FirebaseApp::ResetForTests();
    auto bare = kl::KLAuthFactory::Create();
    bare->Initialize();
    EXPECT_EQ(bare->ServerAppOptions().appId, "");
    EXPECT_TRUE(log.Contains("No options asset of the authentication project found"));
}

TEST(KLAuthResultText, NamesTheTypeAndLeavesTheTokenOut) {
    KLAuthResult result(true, "", "secret.identity.token", "user-1", Providers::Firebase);
    EXPECT_EQ(result.ToString(), "[KLAuthResult: Success=True, Message=, UserId=user-1]");
    // Looks for a fragment, not the whole token, so a shortened token in the text would be noticed
    // too.
    EXPECT_EQ(result.ToString().find("secret"), std::string::npos);
}

// ---- against the studio server --------------------------------------------------------------

class KLAuthThreads : public authtest::AuthServerTest {
protected:
    using AuthServerProxy = authtest::AuthServerProxy;

    void SetUp() override {
        AuthServerTest::SetUp();
        auth = kl::KLAuthFactory::Create(SampleOptions());
        auth->Initialize();
        // Subscribed before any login, so the counter covers every game login of this KLAuth, the
        // anonymous one included.
        inSub = auth->LoggedIntoGameAuth().Subscribe([this] { ++loggedIn; });
    }
    void TearDown() override {
        // The callback captures the fixture, so it is detached before the base fixture is taken
        // down.
        inSub.Unsubscribe();
        AuthServerTest::TearDown();
    }

    // Must not be called while an anonymous user is signed in, because that login is refused. It
    // adds one to loggedIn, which later counts have to include.
    std::string SignInAnonymously() {
        auto outcome = Watch(auth->LoginWithInstallation());
        EXPECT_TRUE(Settle(outcome));
        EXPECT_TRUE(outcome->resolved) << outcome->Message();
        return auth->GetGameUserId();
    }

    std::shared_ptr<Outcome> LoginWithFacebook(const std::string& socialUserId) {
        // Kept in the member so that ExpectNoSecretsLogged can search the log for this token as
        // well.
        accessToken = server.SocialAccessToken(socialUserId);
        auto outcome = Watch(auth->LoginWithFacebook(accessToken, socialUserId));
        // Checks only that the chain ended. Whether it resolved or was rejected is left to the
        // caller, since some tests want the rejection.
        EXPECT_TRUE(Settle(outcome));
        return outcome;
    }

    // An empty answer means that no game login reached the proxy, which tests use as proof that
    // the chain stopped earlier.
    std::optional<AuthServerProxy::Seen> LastGameLogin() {
        auto seen = proxy.Requests("POST", "/actions/game-login");
        if (seen.empty()) return std::nullopt;
        return seen.back();
    }

    // No token of any kind reached the log.
    void ExpectNoSecretsLogged() {
        // The secrets come from three places: tokens in the proxied answers, the social access
        // token, and request headers with "Token" in their name.
        std::vector<std::string> secrets = proxy.AnsweredTokens();
        secrets.push_back(accessToken);
        for (const auto& seen : proxy.Requests()) {
            for (const auto& [name, value] : seen.headers) {
                if (name.find("Token") != std::string::npos) secrets.push_back(value);
            }
        }
        for (const auto& line : log.Messages()) {
            for (const auto& secret : secrets) {
                // An empty text is found in any line, so it would report a leak that is not there.
                if (secret.empty()) continue;
                EXPECT_EQ(line.find(secret), std::string::npos) << "a token was logged in: " << line;
            }
        }
    }

    std::shared_ptr<KLAuth> auth;
    async::Subscription inSub;
    int loggedIn = 0;
    std::string accessToken;
};

TEST_F(KLAuthThreads, TheInstallationLoginResolvesOnTheMainThreadThenRaisesItsEvent) {
    bool resolvedBeforeEvent = false;
    auto outcome = Watch(auth->LoginWithInstallation());
    auto order = auth->LoggedIntoGameAuth().Subscribe([&] { resolvedBeforeEvent = outcome->Settled(); });
    ASSERT_TRUE(Settle(outcome));
    ASSERT_TRUE(outcome->resolved) << outcome->Message();
    // Promises of this module settle on the main thread, whereas the token callback further down
    // runs on another thread. Callers have to handle the two differently.
    EXPECT_EQ(outcome->thread, std::this_thread::get_id());
    EXPECT_EQ(loggedIn, 1);
    EXPECT_TRUE(resolvedBeforeEvent);
    order.Unsubscribe();

    EXPECT_TRUE(auth->IsAnonymous());
    const std::string uid = auth->GetGameUserId();
    EXPECT_FALSE(uid.empty());
    // The installation login signs into the game project only, so no cross-app user appears.
    EXPECT_EQ(auth->GetServerUserId(), std::nullopt);

    TokenAnswer token;
    auth->GetGameIdToken(token.Callback(), Providers::Firebase);
    ASSERT_TRUE(Pump([&] { return token.calls.load() > 0; }));
    EXPECT_EQ(token.calls.load(), 1);
    EXPECT_NE(token.thread, std::this_thread::get_id());
    EXPECT_TRUE(token.result->Success);
    EXPECT_EQ(token.result->Message, "");
    EXPECT_EQ(token.result->UserId, uid);
    EXPECT_EQ(token.result->ProviderId, Providers::Firebase);
    EXPECT_EQ(UidOfToken("game", token.result->Token), uid);
    for (const auto& line : log.Messages()) EXPECT_EQ(line.find(token.result->Token), std::string::npos) << line;

    // Already anonymous: refused before the call returns, no event.
    auto again = Watch(auth->LoginWithInstallation());
    // Checked without pumping, so the refusal has to be there when the call returns.
    ASSERT_TRUE(again->Settled());
    EXPECT_FALSE(again->resolved);
    EXPECT_EQ(again->Message(), "Anonymous sign in ecountered an error.\nUser is Already logged in.");
    EXPECT_EQ(CodeOf(again->error), kl::KLStatusCode::ERROR_OPERATION);
    EXPECT_TRUE(log.Contains("[KLAuth] Anonymous sign in ecountered an error.\nUser is Already logged in."));
    // A few frames give a wrongly queued event the chance to show up before the count is checked.
    h.Step(3);
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(auth->GetGameUserId(), uid);
}

TEST_F(KLAuthThreads, ATokenCallbackIsCalledOnceEvenWhenItThrows) {
    SignInAnonymously();
    std::atomic<int> calls{0};
    auth->GetGameIdToken(
        [&](const KLAuthResult&) {
            ++calls;
            // The request itself succeeded, so an exception from the callback must not be taken
            // for a failed token request and reported through a second call.
            throw std::runtime_error("the caller broke");
        },
        Providers::Firebase);
    ASSERT_TRUE(Pump([&] { return calls.load() > 0; }));
    h.Step(3);
    // Waits for the workers too, since the callback refers to a local counter and a second call
    // could come from one of them.
    async::WorkerPool::Shared().WaitIdle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(log.Contains("[KLAuth] The token callback failed: the caller broke"));
}

TEST_F(KLAuthThreads, AFailedTokenRequestReachesTheCallbackWithTheFailureText) {
    SignInAnonymously();
    // Past the token's freshness, with the service refusing the exchange once.
    h.clock().Advance(std::chrono::hours(1));
    server.FailNext("/identity/v1/projects/game/token", 503);
    TokenAnswer answer;
    auth->GetGameIdToken(answer.Callback(), Providers::Facebook);
    ASSERT_TRUE(Pump([&] { return answer.calls.load() > 0; }));
    EXPECT_EQ(answer.calls.load(), 1);
    EXPECT_FALSE(answer.result->Success);
    EXPECT_EQ(answer.result->Token, "");
    EXPECT_EQ(answer.result->ProviderId, Providers::Facebook);
    const std::string prefix = "[KLAuth User Token] Get User token failed. Error: firebase::auth::FirebaseAuthException: ";
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test; the rest of the text comes from the service's failure.
    EXPECT_EQ(answer.result->Message.rfind(prefix, 0), 0u) << answer.result->Message;
    EXPECT_NE(answer.result->Message.find("503"), std::string::npos);
    // The logged line carries both tags, "[KLAuth] [KLAuth User Token] ...", because the
    // callback's message already has its own.
    EXPECT_TRUE(log.Contains("[KLAuth] " + answer.result->Message));
}

TEST_F(KLAuthThreads, TheSocialLoginLinksTheAnonymousPlayerThroughTheThreeCalls) {
    const std::string anonymous = SignInAnonymously();
    auto outcome = LoginWithFacebook("100001");
    ASSERT_TRUE(outcome->resolved) << outcome->Message();
    EXPECT_EQ(outcome->thread, std::this_thread::get_id());
    // One event from the anonymous login and one from the social login: it is raised again
    // although the game user id stays the same.
    EXPECT_EQ(loggedIn, 2);

    // The server linked the anonymous game user: the player keeps the progress.
    EXPECT_EQ(auth->GetGameUserId(), anonymous);
    EXPECT_FALSE(auth->IsAnonymous());
    ASSERT_TRUE(auth->GetServerUserId().has_value());
    // The looked-up id has three states: no value when the server answered that nobody is linked,
    // an empty text when the answer is unknown, and otherwise the linked user's id.
    EXPECT_EQ(auth->LookedUpGameUserId(), std::nullopt);

    auto lookups = proxy.Requests("GET", "/auth/v3/users");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].path, "/auth/v3/users?fb_ids=100001");
    EXPECT_EQ(lookups[0].Header("X-Kelvo-Bundle-Id"), engine::Application::identifier());

    auto logins = proxy.Requests("POST", "/auth/v3/users/actions/facebook/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].body, "{\"token\":\"" + accessToken + "\"}");
    EXPECT_EQ(logins[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(logins[0].Header("Accept"), "application/json");

    auto game = LastGameLogin();
    ASSERT_TRUE(game);
    // The path contains the cross-app user's id, so the sign-in to that project has to be finished
    // before this request can be built.
    EXPECT_EQ(game->path, "/auth/v3/users/" + *auth->GetServerUserId() + "/actions/game-login");
    EXPECT_EQ(game->body, "{}");
    ASSERT_TRUE(game->Header("X-Kelvo-Cross-App-User-Id-Token"));
    EXPECT_EQ(UidOfToken("authServer", *game->Header("X-Kelvo-Cross-App-User-Id-Token")), auth->GetServerUserId());
    ASSERT_TRUE(game->Header("X-Kelvo-Game-User-Id-Token"));
    // Together the two headers tell the server who the person is and which game user to link to
    // them.
    EXPECT_EQ(UidOfToken("game", *game->Header("X-Kelvo-Game-User-Id-Token")), anonymous);

    EXPECT_TRUE(log.Contains("[KLAuth] Login with Firebase Game Project successful. UserId: " + anonymous));
    ExpectNoSecretsLogged();
}

TEST_F(KLAuthThreads, AReturningPlayerIsSignedIntoTheLinkedUserWithoutOfferingTheNewOne) {
    SignInAnonymously();
    ASSERT_TRUE(LoginWithFacebook("100001")->resolved);
    const std::string linked = auth->GetGameUserId();

    // A new installation of the same person.
    auth->LogoutCrossUser();
    auth->LogoutGameUser();
    const std::string fresh = SignInAnonymously();
    // The new installation starts with another anonymous user, so ending on the linked id proves
    // that the user was switched.
    ASSERT_NE(fresh, linked);

    auto outcome = LoginWithFacebook("100001");
    ASSERT_TRUE(outcome->resolved) << outcome->Message();
    EXPECT_EQ(auth->LookedUpGameUserId(), linked);
    EXPECT_EQ(auth->GetGameUserId(), linked);
    auto game = LastGameLogin();
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->Header("X-Kelvo-Cross-App-User-Id-Token"));
    // The lookup named a linked user, so the fresh one's token is held back and the server answers
    // with the linked account. The fresh anonymous user is replaced, not merged.
    EXPECT_FALSE(game->Header("X-Kelvo-Game-User-Id-Token"));
}

TEST_F(KLAuthThreads, WithoutAGameUserTheGameLoginCarriesOnlyTheCrossAppToken) {
    auto outcome = LoginWithFacebook("100002");
    ASSERT_TRUE(outcome->resolved) << outcome->Message();
    auto game = LastGameLogin();
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->Header("X-Kelvo-Cross-App-User-Id-Token"));
    // With nobody signed in there is no token to offer. The player still ends up with a game user
    // that is not anonymous.
    EXPECT_FALSE(game->Header("X-Kelvo-Game-User-Id-Token"));
    EXPECT_FALSE(auth->GetGameUserId().empty());
    EXPECT_FALSE(auth->IsAnonymous());
}

TEST_F(KLAuthThreads, TheGameLoginWaitsForTheLookupAnswer) {
    const std::string anonymous = SignInAnonymously();
    // Has to come before the login, because the lookup is sent as part of it.
    proxy.HoldLookups();
    accessToken = server.SocialAccessToken("100002");
    auto outcome = Watch(auth->LoginWithFacebook(accessToken, "100002"));

    // Everything else has happened; the held lookup is the one request left.
    ASSERT_TRUE(authtest::PumpUntilQuiet(h, 1));
    EXPECT_FALSE(outcome->Settled());
    // The lookup decides whether the game user's token is added, so sending the game login earlier
    // would be a guess.
    EXPECT_FALSE(LastGameLogin());
    // The Facebook login and the cross-app sign-in are already done, which shows that they do not
    // wait for the held lookup.
    EXPECT_TRUE(auth->GetServerUserId().has_value());

    proxy.ReleaseLookups();
    ASSERT_TRUE(Settle(outcome));
    ASSERT_TRUE(outcome->resolved) << outcome->Message();
    // The lookup said nobody is linked to this person, so the current game user is offered.
    auto game = LastGameLogin();
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->Header("X-Kelvo-Game-User-Id-Token"));
    EXPECT_EQ(auth->GetGameUserId(), anonymous);
}

TEST_F(KLAuthThreads, ALookupOfAnotherPersonIsNeverUsedAndAFailedOneOffersNoGameUser) {
    SignInAnonymously();
    ASSERT_TRUE(LoginWithFacebook("100001")->resolved);
    // The first person's lookup leaves "nobody linked" behind. If that were reused for the next
    // person, the failed lookup would wrongly cause the game user to be offered.
    ASSERT_EQ(auth->LookedUpGameUserId(), std::nullopt);

    auth->LogoutCrossUser();
    auth->LogoutGameUser();
    SignInAnonymously();
    // Replaces the answer of one lookup only; the other calls of the chain still reach the studio
    // server.
    proxy.AnswerOnce("GET", "/auth/v3/users", 500, R"({"status": 500})");
    auto outcome = LoginWithFacebook("100002");
    // A failed lookup does not reject the login. It only withholds the game user's token, since
    // the person may already have a linked account.
    ASSERT_TRUE(outcome->resolved) << outcome->Message();
    // Unknown after the failed lookup, not the answer given for the first person.
    EXPECT_EQ(auth->LookedUpGameUserId(), std::string());
    EXPECT_TRUE(log.Contains("[KLAuth] Error in get the game user id trough facebook user id. Error "));
    auto game = LastGameLogin();
    ASSERT_TRUE(game);
    EXPECT_FALSE(game->Header("X-Kelvo-Game-User-Id-Token"));
}

TEST_F(KLAuthThreads, IdsFromOutsideArePercentEncodedInTheAddresses) {
    accessToken = server.SocialAccessToken("100001");
    // Unencoded, this id would add a second fb_ids parameter to the query. Encoded, "&" becomes
    // %26, "=" becomes %3D and "/" becomes %2F, so it stays one value.
    auto outcome = Watch(auth->LoginWithFacebook(accessToken, "100001&fb_ids=100002/x"));
    ASSERT_TRUE(Settle(outcome));
    auto lookups = proxy.Requests("GET", "/auth/v3/users");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].path, "/auth/v3/users?fb_ids=100001%26fb_ids%3D100002%2Fx");
}

TEST_F(KLAuthThreads, EachFailingStepRejectsWithTheTextItLogsAndKeepsTheGameUser) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        int status;
        std::string body;
        std::string text;  // the whole text, or its start when `prefix`
        bool prefix;
        // False while the chain fails at or before the cross-app sign-in; true for the game login
        // cases, because that sign-in is complete by then and is not undone by the later failure.
        bool crossAppSignedIn;
    };
    const std::string b = "/auth/v3/users/actions/facebook/login";
    const std::string c = "/auth/v3/users/";  // the game login: the lookup is a GET
    // Besides refusals, this covers a 300 status, which counts as a failure too. An empty body,
    // broken JSON and a token that is not text all give the same "response body is empty" message.
    const Case cases[] = {
        {"B refused", "POST", b.c_str(), 500, "{}", "Login with Facebook on KL Server failure. Error: 500 Detail: HTTP/1.1 500",
         true, false},
        {"B redirect status", "POST", b.c_str(), 300, "{}", "Login with Facebook on KL Server failure. Error: 300 Detail: .",
         false, false},
        {"B empty body", "POST", b.c_str(), 200, "", "Login with Facebook on KL Server failure. The response body is empty.",
         false, false},
        {"B not JSON", "POST", b.c_str(), 200,
         "{\"truncated\": ", "Login with Facebook on KL Server failure. The response body is empty.", false, false},
        {"B token not text", "POST", b.c_str(), 200, "{\"token\": 5}",
         "Login with Facebook on KL Server failure. The response body is empty.", false, false},
        {"B token refused", "POST", b.c_str(), 200, "{\"token\": \"forged\"}",
         "Login with server custom token on (KL-Server ou KL-Server-Firebase-Project) failed. Error: "
         "firebase::auth::FirebaseAuthException: The identity service refused the credential",
         true, false},
        {"C refused", "POST", c.c_str(), 503, "{}",
         "Login with Firebase Game Project on KL Server failure. Error: 503 Detail: HTTP/1.1 503", true, true},
        {"C empty body", "POST", c.c_str(), 200, "",
         "Login with Firebase Game Project on KL Server failure.\nThe response body is empty.", false, true},
        {"C token refused", "POST", c.c_str(), 200, "{\"token\": \"forged\"}",
         "Login with Firebase Game Project failed\n Error: The identity service refused the credential", true, true},
    };
    const std::string anonymous = SignInAnonymously();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The game login cases leave a cross-app user signed in, so each round starts without one.
        // The anonymous game user is shared by all nine cases.
        auth->LogoutCrossUser();
        log.Clear();
        proxy.ClearAnswers();
        const std::string path = test.path;
        const std::string method = test.method;
        const int status = test.status;
        const std::string body = test.body;
        // The lambda captures by value and may be copied, so the flag is shared through a pointer
        // and the answer is given once over all copies.
        auto used = std::make_shared<bool>(false);
        proxy.AddAnswer([=](const httplib::Request& req, httplib::Response& res) {
            // Returning false lets the request go on to the studio server. In the game login cases
            // the earlier steps therefore succeed for real.
            if (*used || req.method != method || req.path.rfind(path, 0) != 0) return false;
            // The game login path shares its start with the Facebook login path.
            if (path == c && req.path.find("/actions/game-login") == std::string::npos) return false;
            *used = true;
            res.status = status;
            res.set_content(body, "application/json");
            return true;
        });
        auto outcome = LoginWithFacebook("100004");
        ASSERT_TRUE(outcome->Settled());
        ASSERT_FALSE(outcome->resolved);
        const std::string message = outcome->Message();
        // Texts that end in details from the server are compared by their start, the fixed ones as
        // a whole.
        if (test.prefix) {
            EXPECT_EQ(message.rfind(test.text, 0), 0u) << message;
        } else {
            EXPECT_EQ(message, test.text);
        }
        EXPECT_EQ(CodeOf(outcome->error), kl::KLStatusCode::ERROR_OPERATION);
        EXPECT_TRUE(log.Contains("[KLAuth] " + message)) << "the rejection is logged as it is";
        EXPECT_TRUE(log.HasErrors());
        EXPECT_EQ(auth->GetGameUserId(), anonymous);
        EXPECT_TRUE(auth->IsAnonymous());
        EXPECT_EQ(auth->GetServerUserId().has_value(), test.crossAppSignedIn);
        // Stays at one through all the cases, from the anonymous login before the loop; a failed
        // social login raises no event.
        EXPECT_EQ(loggedIn, 1);
        ExpectNoSecretsLogged();
    }
}

TEST_F(KLAuthThreads, AFailedGameTokenRequestFailsTheChainBeforeTheGameLogin) {
    const std::string anonymous = SignInAnonymously();
    h.clock().Advance(std::chrono::hours(1));
    // Of the token requests only the game user's is refused. It is needed because the lookup finds
    // nobody linked to this person.
    server.FailNext("/identity/v1/projects/game/token", 503);
    auto outcome = LoginWithFacebook("100001");
    ASSERT_FALSE(outcome->resolved);
    // The rejection wraps the token callback's own message, so both prefixes appear in a row.
    const std::string prefix = "Error in get the game user token. Error: [KLAuth User Token] Get User token failed. Error: ";
    EXPECT_EQ(outcome->Message().rfind(prefix, 0), 0u) << outcome->Message();
    // The failure does not fall back to a game login without the game user's token, which could
    // have moved the player to another account.
    EXPECT_FALSE(LastGameLogin());
    EXPECT_EQ(auth->GetGameUserId(), anonymous);
}

TEST_F(KLAuthThreads, DebugBuildsUseTheDevelopmentServer) {
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(
        nlohmann::json{{"productionServerAddress", proxy.Url() + "/production"}, {"developmentServerAddress", proxy.Url()}})));
    engine::Application::SetDebugBuild(true);
    // A second instance is needed, because the fixture's own one was initialised before the debug
    // flag and these addresses were set.
    auto debugAuth = kl::KLAuthFactory::Create(SampleOptions());
    debugAuth->Initialize();
    accessToken = server.SocialAccessToken("100004");
    auto outcome = Watch(debugAuth->LoginWithFacebook(accessToken, "100004"));
    ASSERT_TRUE(Settle(outcome));
    EXPECT_TRUE(outcome->resolved) << outcome->Message();
    // The production address has "/production" in front of the path, so a request sent there would
    // not start with the expected text.
    for (const auto& seen : proxy.Requests()) EXPECT_EQ(seen.path.rfind("/auth/v3/users", 0), 0u) << seen.path;
}

TEST_F(KLAuthThreads, TheInstallationLoginReplacesASocialLinkedUser) {
    ASSERT_TRUE(LoginWithFacebook("100001")->resolved);
    const std::string linked = auth->GetGameUserId();
    // The "already logged in" refusal applies to anonymous users only. Over a linked user the
    // installation login goes through and yields a new anonymous account.
    const std::string anonymous = SignInAnonymously();
    EXPECT_NE(anonymous, linked);
    EXPECT_TRUE(auth->IsAnonymous());
}

}  // namespace
