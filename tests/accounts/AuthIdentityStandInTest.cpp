// The identity stand-in against the studio server's identity service: sign-ins, tokens kept and
// refreshed, the stored session, sign-out and the failures callers see.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "AuthTestSupport.h"
#include "platform/engine/Application.h"

using firebase::auth::AuthError;
using firebase::auth::FirebaseAuth;
using firebase::auth::FirebaseAuthException;
using firebase::auth::FirebaseUser;
using UserPtr = std::shared_ptr<FirebaseUser>;

namespace {

// Drives FirebaseAuth against the fixture's studio server and compares what callers see with what
// is left on disk and what the server accepts. Await and FailureOf pump the main loop until a task
// ends, so the tests read in sequence although the work ends on other threads. A restart is
// imitated by ResetForTests plus a new service address, which leaves the session file as the only
// carrier of the user. The server's clock and the engine's clock are separate, and a test moves
// each by hand.
class FirebaseAuthThreads : public authtest::AuthServerTest {
protected:
    // The short lifetime lets a small clock step make a token stale: after 100 seconds it is past
    // the 90 second refresh point but still inside its 120 seconds.
    FirebaseAuthThreads() : authtest::AuthServerTest(testsupport::StudioServerOptions{.idTokenSeconds = 120}) {}

    template <class T>
    T Await(const async::SdkTask<T>& task, std::thread::id* endedOn = nullptr) {
        std::thread::id thread;
        std::atomic<bool> ended{false};
        task.ContinueWith([&](const async::SdkTask<T>&) {
            // The thread id is written before the atomic flag is stored, so the pumping thread
            // that sees the flag also sees the id.
            thread = std::this_thread::get_id();
            ended.store(true);
        });
        EXPECT_TRUE(Pump([&] { return ended.load(); })) << "the task never ended";
        if (endedOn) *endedOn = thread;
        return task.Result();
    }

    // The failure a task ended with.
    template <class T>
    FirebaseAuthException FailureOf(const async::SdkTask<T>& task) {
        EXPECT_TRUE(Pump([&] { return task.IsCompleted(); }));
        EXPECT_TRUE(task.IsFaulted());
        try {
            // Rethrowing is how the concrete exception type and its error code are recovered.
            // Being inside the try, a throw from at(0) on an empty list also ends in the failure
            // below.
            std::rethrow_exception(task.Exceptions().at(0));
        } catch (const FirebaseAuthException& e) {
            return e;
        } catch (...) {}
        ADD_FAILURE() << "not an identity failure";
        return FirebaseAuthException(AuthError::None, "");
    }

    // A file that cannot be opened reads as an empty text, not as an error.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::filesystem::path SessionFile(const std::string& name) {
        return std::filesystem::path(engine::Application::persistentDataPath()) / "identity" / (name + ".session");
    }

    // A custom token of the cross-app project, minted by the studio API.
    std::string CrossAppCustomToken(const std::string& socialUserId) {
        auto client = server.Client();
        // Goes straight to the studio API, past the identity client, so the custom token exists
        // before any FirebaseAuth call uses it.
        auto result = client.Post("/auth/v3/users/actions/facebook/login",
                                  nlohmann::json{{"token", server.SocialAccessToken(socialUserId)}}.dump(), "application/json");
        return nlohmann::json::parse(result->body).at("token").get<std::string>();
    }
};

TEST_F(FirebaseAuthThreads, AnonymousSignInEndsOnAWorkerAndKeepsTheSessionInAnOwnerOnlyFile) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    ASSERT_EQ(auth->CurrentUser(), nullptr);

    std::thread::id endedOn;
    UserPtr user = Await(auth->SignInAnonymouslyAsync(), &endedOn);
    ASSERT_NE(user, nullptr);
    // Continuations of these tasks run off the main thread, so code attached to them must not
    // touch main-thread state directly.
    EXPECT_NE(endedOn, std::this_thread::get_id());
    EXPECT_TRUE(user->IsAnonymous());
    EXPECT_EQ(user->ProviderId(), "anonymous");
    ASSERT_NE(auth->CurrentUser(), nullptr);
    EXPECT_EQ(auth->CurrentUser()->UserId(), user->UserId());

    std::string token = Await(user->TokenAsync(false));
    EXPECT_EQ(UidOfToken("game", token), user->UserId());

    const auto file = SessionFile("default");
    ASSERT_TRUE(std::filesystem::exists(file));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 is read and write for the
    // owner alone, and the folder's 0700 adds the search bit a directory needs.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Kept apart from the framework database, which travels in save archives.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path() / "KLDatabase.db"));
    auto stored = nlohmann::json::parse(ReadFile(file));
    EXPECT_EQ(stored.at("uid"), user->UserId());
    EXPECT_FALSE(ReadFile(file).find(token) != std::string::npos) << "identity tokens are not stored";

    // The refresh token is the long-lived credential in the file, so both it and the identity
    // token must be absent from the log.
    const std::string refresh = stored.at("refreshToken");
    for (const auto& line : log.Messages()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(refresh), std::string::npos) << line;
    }
}

TEST_F(FirebaseAuthThreads, ASecondAnonymousSignInKeepsTheAnonymousUser) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    UserPtr first = Await(auth->SignInAnonymouslyAsync());
    UserPtr second = Await(auth->SignInAnonymouslyAsync());
    // The ids are compared, not the pointers: the second sign-in may hand out another object as
    // long as it is the same account.
    EXPECT_EQ(first->UserId(), second->UserId());
}

TEST_F(FirebaseAuthThreads, TheSessionSurvivesARestartAndItsTokenIsFetchedAgain) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    UserPtr user = Await(auth->SignInAnonymouslyAsync());
    const std::string uid = user->UserId();

    // A new process: nothing in memory, the address set again.
    FirebaseAuth::ResetForTests();
    FirebaseAuth::SetServiceAddress(server.BaseUrl());
    // Nothing is pumped between the reset and this call, so the restored user has to be there at
    // once, without waiting for an exchange.
    UserPtr restored = auth->CurrentUser();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->UserId(), uid);
    EXPECT_TRUE(restored->IsAnonymous());
    // Identity tokens are not in the session file, so even this unforced request has to trade the
    // stored refresh token for a new one.
    EXPECT_EQ(UidOfToken("game", Await(restored->TokenAsync(false))), uid);
}

TEST_F(FirebaseAuthThreads, TokensAreKeptWhileFreshAndRefreshedOnceStale) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    UserPtr user = Await(auth->SignInAnonymouslyAsync());
    const std::string first = Await(user->TokenAsync(false));
    EXPECT_EQ(Await(user->TokenAsync(false)), first);

    // 120 s tokens are refreshed from 90 s on. The server's clock moves with ours, so a token
    // it minted afterwards differs from the first.
    server.AdvanceClock(100);
    h.clock().Advance(std::chrono::seconds(100));
    const std::string second = Await(user->TokenAsync(false));
    EXPECT_NE(second, first);
    EXPECT_EQ(UidOfToken("game", second), user->UserId());

    // Only the server's clock moves here. The kept token is still fresh by the client's clock, so
    // nothing but the force flag causes the exchange, and the five seconds make the new token
    // differ.
    server.AdvanceClock(5);
    const std::string forced = Await(user->TokenAsync(true));
    EXPECT_NE(forced, second);
    // The forced token must replace the kept one; otherwise the next unforced request would hand
    // out the older token again.
    EXPECT_EQ(Await(user->TokenAsync(false)), forced);
}

TEST_F(FirebaseAuthThreads, ConcurrentTokenRequestsFromWorkersShareOneExchange) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    UserPtr user = Await(auth->SignInAnonymouslyAsync());
    // Only one exchange fails; if each request had its own, the others would succeed.
    server.FailNext("/identity/v1/projects/game/token", 503);
    // Sized up front, so the references the threads hold stay valid and each thread writes only
    // its own element.
    std::vector<async::SdkTask<std::string>> tasks(4);
    std::vector<std::thread> callers;
    for (auto& task : tasks) callers.emplace_back([&task, user] { task = user->TokenAsync(true); });
    // Joining first makes the assigned tasks readable here without a race. It also means all four
    // requests were made before the main thread is pumped.
    for (auto& caller : callers) caller.join();
    ASSERT_TRUE(Pump([&] {
        for (const auto& task : tasks) {
            if (!task.IsCompleted()) return false;
        }
        return true;
    }));
    for (const auto& task : tasks) EXPECT_TRUE(task.IsFaulted());
    // The shared failure is not remembered: the next request gets a token, and the user was not
    // signed out by it.
    EXPECT_FALSE(Await(user->TokenAsync(false)).empty());
}

TEST_F(FirebaseAuthThreads, CustomTokenSignInReplacesTheUserAndAFailedOneLeavesItInPlace) {
    FirebaseAuth* cross = FirebaseAuth::GetAuth("authServer");
    EXPECT_EQ(cross->ProjectId(), "authServer");

    UserPtr user = Await(cross->SignInWithCustomTokenAsync(CrossAppCustomToken("100001")));
    EXPECT_FALSE(user->IsAnonymous());
    EXPECT_EQ(UidOfToken("authServer", Await(user->TokenAsync(false))), user->UserId());
    // The default app has its own user and its own file.
    EXPECT_EQ(FirebaseAuth::DefaultInstance()->CurrentUser(), nullptr);
    // Session files are named after the app, so the two projects cannot overwrite each other's
    // user.
    EXPECT_TRUE(std::filesystem::exists(SessionFile("authServer")));
    EXPECT_FALSE(std::filesystem::exists(SessionFile("default")));

    struct Case {
        const char* name;
        std::string token;
    };
    const Case cases[] = {{"garbage", "not-a-token"}, {"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto failure = FailureOf(cross->SignInWithCustomTokenAsync(c.token));
        EXPECT_EQ(failure.ErrorCode(), AuthError::InvalidCustomToken);
        // Searching for an empty text succeeds at position 0 in any message, so the absence check
        // is meaningful only for a token with content.
        if (!c.token.empty()) {
            EXPECT_EQ(std::string(failure.what()).find(c.token), std::string::npos);
        }
        ASSERT_NE(cross->CurrentUser(), nullptr);
        EXPECT_EQ(cross->CurrentUser()->UserId(), user->UserId());
    }

    // A token of the cross-app project is refused by the game project.
    auto failure = FailureOf(FirebaseAuth::DefaultInstance()->SignInWithCustomTokenAsync(CrossAppCustomToken("100002")));
    EXPECT_EQ(failure.ErrorCode(), AuthError::InvalidCustomToken);
}

TEST_F(FirebaseAuthThreads, SignOutForgetsTheSessionAtOnceAndRevokesItsCredential) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    UserPtr user = Await(auth->SignInAnonymouslyAsync());
    // Read before the sign-out, which deletes the file; the copy is needed afterwards to ask the
    // server whether the credential still works.
    const std::string refresh = nlohmann::json::parse(ReadFile(SessionFile("default"))).at("refreshToken");

    auth->SignOut();
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_FALSE(user->IsSignedIn());
    EXPECT_FALSE(std::filesystem::exists(SessionFile("default")));
    EXPECT_EQ(FailureOf(user->TokenAsync(false)).ErrorCode(), AuthError::NoSignedInUser);

    // The local session is gone when SignOut returns, but the revocation travels in the
    // background. Asking before it has landed could still find the credential valid.
    ASSERT_TRUE(Pump([&] { return engine::HttpClient::Shared().InFlightCount() == 0; }));
    EXPECT_EQ(Identity("game", "token", {{"refreshToken", refresh}}).at("status"), 401);
    auth->SignOut();  // nobody signed in: nothing happens
    EXPECT_EQ(auth->CurrentUser(), nullptr);
}

TEST_F(FirebaseAuthThreads, ARevokedCredentialSignsTheUserOut) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    UserPtr user = Await(auth->SignInAnonymouslyAsync());
    const std::string refresh = nlohmann::json::parse(ReadFile(SessionFile("default"))).at("refreshToken");
    // Revokes the credential through a direct server call, so the client still believes in its
    // session until its next exchange.
    ASSERT_EQ(Identity("game", "signOut", {{"refreshToken", refresh}}).at("status"), 200);

    // The request is forced because an unforced one could be answered with the kept token and
    // would never reach the server. A refused credential ends the session, unlike the network
    // failures tested below.
    EXPECT_EQ(FailureOf(user->TokenAsync(true)).ErrorCode(), AuthError::UserTokenExpired);
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(SessionFile("default")));
}

TEST_F(FirebaseAuthThreads, ExchangesThatGetNoAnswerFailAsNetworkErrorsAndKeepTheUser) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    UserPtr user = Await(auth->SignInAnonymouslyAsync());

    // Every attempt: the HTTP client retries once on a connection closed under it.
    server.AddFault({.pathPrefix = "/identity/v1/projects/game/token", .count = -1, .close = true});
    EXPECT_EQ(FailureOf(user->TokenAsync(true)).ErrorCode(), AuthError::NetworkRequestFailed);
    EXPECT_TRUE(user->IsSignedIn());
    // The closing fault applies without limit, so it has to be removed before the next exchange
    // can receive a status.
    server.ClearFaults();

    server.FailNext("/identity/v1/projects/game/token", 503);
    // An answer with an error status is a different failure from no answer at all: the code is
    // Failure and the text carries the status, while the user stays signed in in both cases.
    auto failure = FailureOf(user->TokenAsync(true));
    EXPECT_EQ(failure.ErrorCode(), AuthError::Failure);
    EXPECT_NE(std::string(failure.what()).find("503"), std::string::npos);
    EXPECT_TRUE(user->IsSignedIn());

    server.AddFault({.pathPrefix = "/identity/v1/projects/game/token", .status = 200, .malformed = true});
    EXPECT_EQ(FailureOf(user->TokenAsync(true)).ErrorCode(), AuthError::InvalidResponse);

    FirebaseAuth::SetServiceAddress("");
    // Signs out first, because an anonymous sign-in made while an anonymous user is present just
    // keeps that user.
    auth->SignOut();
    EXPECT_EQ(FailureOf(auth->SignInAnonymouslyAsync()).ErrorCode(), AuthError::NetworkRequestFailed);
}

TEST_F(FirebaseAuthThreads, AnUnreadableSessionFileMeansSignedOutAndAWideOneIsTightened) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    UserPtr user = Await(auth->SignInAnonymouslyAsync());
    const auto file = SessionFile("default");

    // Widens the file to world-readable; loading the session after the reset must bring it back to
    // 0600 and still accept its content.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    FirebaseAuth::ResetForTests();
    FirebaseAuth::SetServiceAddress(server.BaseUrl());
    ASSERT_NE(auth->CurrentUser(), nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Three kinds of damage: text that does not parse, an object with an empty uid, and valid JSON
    // of the wrong type.
    for (const char* broken : {"{not json", "{\"uid\": \"\", \"refreshToken\": \"x\"}", "[]"}) {
        SCOPED_TRACE(broken);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before it is loaded. It also creates the file again after the previous round removed it.
        std::ofstream(file, std::ios::trunc) << broken;
        FirebaseAuth::ResetForTests();
        EXPECT_EQ(auth->CurrentUser(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST_F(FirebaseAuthThreads, CallsFromAWorkerThreadAreCarriedToTheMainThread) {
    FirebaseAuth* auth = FirebaseAuth::DefaultInstance();
    async::SdkTask<UserPtr> signIn;
    // The main thread is blocked in join and pumps nothing, so the call has to return its task
    // without waiting for the main thread, or this would deadlock.
    std::thread([&] { signIn = auth->SignInAnonymouslyAsync(); }).join();
    ASSERT_TRUE(Pump([&] { return signIn.IsCompleted(); }));
    ASSERT_TRUE(signIn.IsCompletedSuccessfully());
    EXPECT_EQ(auth->CurrentUser()->UserId(), signIn.Result()->UserId());
}

}  // namespace
