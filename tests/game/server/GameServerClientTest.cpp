// The game-server client against the real local studio server (through a recording proxy): the
// five calls with their paths, headers, bodies and answers, the outbox synchronisation, and
// every failure kind under the server's fault switches.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AuthTestSupport.h"
#include "accounts/IKLLogin.h"
#include "accounts/KLAuth.h"
#include "accounts/KLAuthServerOptions.h"
#include "game/server/GameServerClient.h"
#include "game/server/HttpRequestException.h"
#include "hub/KLApp.h"
#include "platform/async/WorkerPool.h"

namespace {

using game::GameServerClient;
using game::HttpRequestException;
using game::InventoryItem;

// A wallet in memory that can also be absent. It records what is taken, so a test can tell one
// withdrawal of 2 from two of 1.
class FakeOutbox : public game::IPremiumPacksOutbox {
public:
    base::Result<double> Balance() override {
        // Absence is a failed result and not a zero balance, so the client has to handle both.
        if (!present) return base::Fail("no wallet");
        return balance;
    }
    base::Status Add(double amount, const std::string&) override {
        balance += amount;
        return {};
    }
    base::Status Take(double amount) override {
        taken.push_back(amount);
        balance -= amount;
        return {};
    }

    bool present = true;
    double balance = 0;
    std::vector<double> taken;
};

// The failure of a finished task, rethrown into a type test.
template <class E, class T>
bool FailedWith(const async::Task<T>& task) {
    // Checked first, as a task that did not fail has no exception to rethrow. The catch below also
    // takes types derived from E, so tests ask for a general type and then rule out the special
    // one.
    if (!task.IsFaulted()) return false;
    try {
        std::rethrow_exception(task.Exception());
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Gives the HTTP status of a failure, or -1 if it was of another kind. The task must have failed:
// rethrow_exception must not be given a null pointer.
template <class T>
std::int64_t StatusOf(const async::Task<T>& task) {
    try {
        std::rethrow_exception(task.Exception());
    } catch (const HttpRequestException& e) {
        return e.ErrorCode();
    } catch (...) {
        return -1;
    }
}

// Signs a user in against the local server and keeps one client per test. The client is built
// before SetUp() runs and later tests swap the auth service under it, so it has to look that
// service up when a call is made.
class ServerClientThreads : public authtest::AuthServerTest {
protected:
    void SetUp() override {
        AuthServerTest::SetUp();
        // The base SetUp() has to come first, as the sign-in needs its server. The auth object is
        // made a service after the sign-in succeeded, and the user id is read last because it does
        // not exist earlier.
        auth = kl::KLAuthFactory::Create(kl::KLAuthServerOptions{});
        auth->Initialize();
        ASSERT_TRUE(Settle(authtest::Watch(auth->LoginWithInstallation())));
        kl::KLApp::Services().auth = auth;
        uid = auth->GetGameUserId();
        ASSERT_FALSE(uid.empty());
    }
    void TearDown() override {
        // The service is global, so it is dropped before the base class takes its part down.
        kl::KLApp::Services().auth.reset();
        AuthServerTest::TearDown();
    }

    template <class T>
    async::Task<T> Finish(async::Task<T> task) {
        // Drives the test until the task is done. A task that does not finish is reported but
        // still returned, so callers check its state before they use the result. Copies of a task
        // share their state: after Finish(first), first itself is complete.
        EXPECT_TRUE(Pump([&] { return task.IsCompleted(); }, 600));
        return task;
    }

    // An empty method matches both GET and POST. The path works as a prefix, so calls on single
    // packs and stickers are found too.
    std::vector<authtest::AuthServerProxy::Seen> Inventory(const std::string& method = "") {
        return proxy.Requests(method, "/lumbra/v1/inventories");
    }

    std::shared_ptr<kl::KLAuth> auth;
    std::string uid;
    std::shared_ptr<FakeOutbox> outbox = std::make_shared<FakeOutbox>();
    GameServerClient client{outbox, {.getSeconds = 2, .postSeconds = 2}};
};

TEST_F(ServerClientThreads, InventoryCallsReadAndChangeTheServersInventory) {
    // The starting point for the numbers below: two of sticker 12 owned, sticker 5 glued, three
    // Premium packs.
    server.SetInventory(
        uid, {{"owned", {{{"id", "12"}, {"quantity", 2}}}}, {"glued", {"5"}}, {"packs", {{{"id", "Premium"}, {"quantity", 3}}}}});

    auto inventory = Finish(client.DownloadFullDatabase());
    ASSERT_TRUE(inventory.IsCompletedSuccessfully()) << engine::ExceptionText(inventory.Exception());
    const auto& parts = inventory.Result();
    ASSERT_EQ(parts.size(), 3u);
    // The order of the parts is fixed: owned, glued, packs. Callers index them by position.
    EXPECT_EQ(parts[0].Items, (std::vector<InventoryItem>{{"12", 2}}));
    // The server lists glued stickers as bare ids, so the client fills in a quantity of 1.
    EXPECT_EQ(parts[1].Items, (std::vector<InventoryItem>{{"5", 1}}));
    EXPECT_EQ(parts[2].Items, (std::vector<InventoryItem>{{"Premium", 3}}));

    EXPECT_EQ(Finish(client.FreePacks()).Result(), (game::FreePack{1, 0}));
    auto free = Finish(client.OpenFreePack());
    ASSERT_TRUE(free.IsCompletedSuccessfully());
    EXPECT_FALSE(free.Result().empty());
    // Opening the free pack took the quantity from 1 to 0.
    EXPECT_EQ(Finish(client.FreePacks()).Result().Quantity, 0);
    // The free pack is not back yet: a client error.
    auto again = Finish(client.OpenPack("free_pack"));
    EXPECT_EQ(StatusOf(again), 409);

    ASSERT_TRUE(Finish(client.OpenPack("Premium")).IsCompletedSuccessfully());
    ASSERT_TRUE(Finish(client.GlueSticker(12)).IsCompletedSuccessfully());
    // The user began with two of sticker 12, yet gluing it a second time is a conflict.
    EXPECT_EQ(StatusOf(Finish(client.GlueSticker(12))), 409);
    const auto after = Finish(client.DownloadFullDatabase()).Result();
    // Three Premium packs less the one opened leaves 2; the free pack does not count here.
    EXPECT_EQ(after[2].Items, (std::vector<InventoryItem>{{"Premium", 2}}));
    // Searched for and not compared as a whole list, since sticker 5 is in there as well.
    EXPECT_NE(std::find_if(after[1].Items.begin(), after[1].Items.end(), [](const auto& i) { return i.Id == "12"; }),
              after[1].Items.end());

    // What went over the wire, in order.
    std::vector<std::string> lines;
    // A GET has an empty body, so its line ends in a space.
    for (const auto& seen : Inventory()) lines.push_back(seen.method + " " + seen.path + " " + seen.body);
    // Nine calls give nine lines. The two answered with 409 appear once each, so the client does
    // not repeat a refused call.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "GET /lumbra/v1/inventories ",
                         "GET /lumbra/v1/inventories/pack/free-pack-status ",
                         "POST /lumbra/v1/inventories/pack/items/free_pack/actions/open-pack {}",
                         "GET /lumbra/v1/inventories/pack/free-pack-status ",
                         "POST /lumbra/v1/inventories/pack/items/free_pack/actions/open-pack {}",
                         "POST /lumbra/v1/inventories/pack/items/Premium/actions/open-pack {}",
                         "POST /lumbra/v1/inventories/owned/items/12/actions/glue-sticker {}",
                         "POST /lumbra/v1/inventories/owned/items/12/actions/glue-sticker {}",
                         "GET /lumbra/v1/inventories ",
                     }));
}

TEST_F(ServerClientThreads, EveryCallCarriesFreshHeadersWithoutTheCrossAppTokenWhenNotSocial) {
    ASSERT_TRUE(Finish(client.FreePacks()).IsCompletedSuccessfully());
    ASSERT_TRUE(Finish(client.FreePacks()).IsCompletedSuccessfully());
    const auto seen = Inventory();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        EXPECT_EQ(request.Header("Accept"), "application/json");
        // Checks presence alone, as the values depend on the build and the sign-in.
        EXPECT_TRUE(request.Header("X-Kelvo-Bundle-Id"));
        EXPECT_TRUE(request.Header("X-Kelvo-Game-Version"));
        EXPECT_TRUE(request.Header("X-Kelvo-Game-User-Id-Token"));
        EXPECT_FALSE(request.Header("X-Kelvo-Cross-App-User-Id-Token"));
    }
    const auto kept = client.defaultHeader();
    // The five are the two JSON headers, the bundle id, the game version and the game user token.
    // A cross-app token would make six.
    EXPECT_EQ(kept.size(), 5u);
    // The kept headers must match the latest request, so they are renewed with the call and not
    // left from an earlier one.
    EXPECT_EQ(kept.at("X-Kelvo-Game-User-Id-Token"), *seen.back().Header("X-Kelvo-Game-User-Id-Token"));
    // A token must not end up in the log.
    EXPECT_FALSE(log.Contains(kept.at("X-Kelvo-Game-User-Id-Token")));
}

TEST_F(ServerClientThreads, WithoutAGameUserNothingIsSent) {
    auth->LogoutGameUser();
    auto task = Finish(client.DownloadFullDatabase());
    // A missing token is a plain runtime error. The second check keeps it apart from an HTTP
    // failure, because no request was made.
    EXPECT_TRUE(FailedWith<std::runtime_error>(task));
    EXPECT_FALSE(FailedWith<HttpRequestException>(task));
    EXPECT_TRUE(log.Contains("Error getting the game user token. Error: "));
    EXPECT_TRUE(Inventory().empty());
}

TEST_F(ServerClientThreads, FaultsGiveClearFailures) {
    // Straight to the server: the proxy would answer a dropped connection itself.
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(
        nlohmann::json{{"productionServerAddress", server.BaseUrl()}, {"developmentServerAddress", server.BaseUrl()}})));
    // One second for a GET, against the 2500 ms delay in the last case, so that case has to time
    // out.
    GameServerClient direct(outbox, {.getSeconds = 1, .postSeconds = 1});
    struct Case {
        const char* name;
        testsupport::Fault fault;
        // A status of 0 means that no HTTP answer arrived, as with a closed connection or a
        // time-out.
        std::int64_t status;  // -1: not an HTTP failure
        bool parseFailure;
    };
    const Case cases[] = {
        {"server error", {.pathPrefix = "/lumbra/v1/inventories", .status = 503}, 503, false},
        {"not found counts as a server error", {.pathPrefix = "/lumbra/v1/inventories", .status = 404}, 404, false},
        {"malformed answer", {.pathPrefix = "/lumbra/v1/inventories", .malformed = true}, -1, true},
        // -1: libcurl sends again once on a reused connection that died.
        {"closed connection", {.pathPrefix = "/lumbra/v1/inventories", .count = -1, .close = true}, 0, false},
        {"time-out", {.pathPrefix = "/lumbra/v1/inventories", .delayMs = 2500}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's fault first, or it could answer in place of the new one.
        server.ClearFaults();
        server.AddFault(c.fault);
        auto task = Finish(direct.DownloadFullDatabase());
        // Must stop the test here if the task succeeded, as StatusOf() needs an exception to
        // rethrow.
        ASSERT_TRUE(task.IsFaulted());
        EXPECT_EQ(StatusOf(task), c.status);
        // Compared in both directions: the malformed answer must be a parse failure, and the other
        // four must not be.
        EXPECT_EQ(FailedWith<game::InventoryParseException>(task), c.parseFailure);
    }
    server.ClearFaults();
    // The same client works again after five failures, so none of them left it in a broken state.
    EXPECT_TRUE(Finish(direct.DownloadFullDatabase()).IsCompletedSuccessfully());
}

TEST_F(ServerClientThreads, SyncCreditsTheOutboxOnlyOnceTheServerAnswered) {
    // Collects the amounts told by the event, to show that a failed sync announces nothing.
    std::vector<std::int32_t> synced;
    auto subscription = client.PremiumPacksSynced().Subscribe([&](std::int32_t n) { synced.push_back(n); });
    outbox->balance = 2;

    // One answer with an error status and one dropped connection. This client goes through the
    // proxy, which answers a drop itself, so the type of the failure is checked and not its
    // status.
    for (const testsupport::Fault& fault :
         {testsupport::Fault{.pathPrefix = "/lumbra/v1/inventories/pack/items", .status = 500},
          testsupport::Fault{.pathPrefix = "/lumbra/v1/inventories/pack/items", .count = -1, .close = true}}) {
        server.ClearFaults();
        server.AddFault(fault);
        auto failed = Finish(client.SyncPremiumPacksWithServer());
        EXPECT_TRUE(FailedWith<HttpRequestException>(failed));
        // The packs must stay in the outbox until the server has confirmed them, or a failed call
        // would lose them.
        EXPECT_EQ(outbox->balance, 2);
        EXPECT_TRUE(synced.empty());
        // Cleared on failure too; otherwise the next sync would join one that is already over.
        EXPECT_FALSE(client.isSyncingPremiumPacks());
    }
    server.ClearFaults();

    auto sync = Finish(client.SyncPremiumPacksWithServer());
    ASSERT_TRUE(sync.IsCompletedSuccessfully());
    EXPECT_EQ(outbox->balance, 0);
    // A single entry also proves that the two failed rounds took nothing.
    EXPECT_EQ(outbox->taken, (std::vector<double>{2}));
    EXPECT_EQ(synced, (std::vector<std::int32_t>{2}));
    const auto credits = Inventory("POST");
    ASSERT_FALSE(credits.empty());
    // The last POST is the good one; the failed rounds may have left their own before it.
    EXPECT_EQ(credits.back().path, "/lumbra/v1/inventories/pack/items");
    EXPECT_EQ(credits.back().body, R"({"id": "Premium", "quantity": 2})");
    // Two packs on the server, so the failed rounds credited nothing there and the good one did so
    // once.
    EXPECT_EQ(Finish(client.DownloadFullDatabase()).Result()[2].Items, (std::vector<InventoryItem>{{"Premium", 2}}));
}

TEST_F(ServerClientThreads, SyncJoinsTheRunningOneAndSendsOnlyWholePacks) {
    std::vector<std::int32_t> synced;
    auto subscription = client.PremiumPacksSynced().Subscribe([&](std::int32_t n) { synced.push_back(n); });

    // Nothing waiting: no request, done at once.
    auto nothing = client.SyncPremiumPacksWithServer();
    // Checked without Finish(): with nothing to send, the task must already be complete when it is
    // returned.
    EXPECT_TRUE(nothing.IsCompletedSuccessfully());
    // Half a pack rounds down to 0 whole packs, so this counts as nothing to sync.
    outbox->balance = 0.5;
    EXPECT_TRUE(client.SyncPremiumPacksWithServer().IsCompletedSuccessfully());
    outbox->present = false;
    // A wallet that cannot be read is treated like an empty one, not as a failure.
    EXPECT_TRUE(client.SyncPremiumPacksWithServer().IsCompletedSuccessfully());
    EXPECT_TRUE(client.SyncPremiumPacksWithServer().IsCompletedSuccessfully());
    // Four calls had nothing to send, but the message is logged once.
    EXPECT_EQ(log.Count("No premium packs to sync"), 1);
    EXPECT_TRUE(Inventory().empty());
    outbox->present = true;

    outbox->balance = 2.5;
    // Not pumped yet, so the sync is still running when the lines below change the balance and ask
    // again. Of the 2.5, it sends 2.
    auto first = client.SyncPremiumPacksWithServer();
    EXPECT_TRUE(client.isSyncingPremiumPacks());
    outbox->balance += 1;  // earned while the sync runs
    auto second = client.SyncPremiumPacksWithServer();
    // Only the first is waited for. The second must be complete at the same moment, as it joined
    // the running sync.
    Finish(first);
    ASSERT_TRUE(second.IsCompleted());
    EXPECT_TRUE(first.IsCompletedSuccessfully());
    EXPECT_TRUE(second.IsCompletedSuccessfully());
    EXPECT_EQ(Inventory("POST").size(), 1u);
    EXPECT_EQ(synced, (std::vector<std::int32_t>{2}));
    // The client takes off the amount it sent and does not reset the balance: 2.5 + 1 - 2 = 1.5.
    // The pack earned meanwhile is kept.
    EXPECT_DOUBLE_EQ(outbox->balance, 1.5);

    // A new sync now sends the 1 whole pack in 1.5 and leaves 0.5 waiting.
    ASSERT_TRUE(Finish(client.SyncPremiumPacksWithServer()).IsCompletedSuccessfully());
    EXPECT_EQ(synced, (std::vector<std::int32_t>{2, 1}));
    EXPECT_DOUBLE_EQ(outbox->balance, 0.5);
    EXPECT_EQ(Inventory("POST").back().body, R"({"id": "Premium", "quantity": 1})");
}

// Identity answers from a worker thread, social sign-in on: both tokens, once both arrived.
class WorkerThreadAuth : public kl::IAuthProvider {
public:
    async::Event<>& LoggedIntoGameAuth() override { return loggedIn_; }
    async::Event<>& LoggedOffFromGameAuth() override { return loggedOff_; }
    void LogoutGameUser() override {}
    void LogoutCrossUser() override {}
    async::Promise<void> LoginWithInstallation() override { return async::Promise<void>::Resolved(); }
    bool IsAnonymous() const override { return false; }
    async::Promise<void> LoginWithFacebook(const std::string&, const std::string&) override {
        return async::Promise<void>::Resolved();
    }
    std::string GetGameUserId() const override { return "g"; }
    std::optional<std::string> GetServerUserId() const override { return "c"; }
    void GetGameIdToken(kl::IKLAuthResult callback, kl::Providers provider) override {
        Answer(std::move(callback), "game-token", provider);
    }
    void GetCrossAppIdToken(kl::IKLAuthResult callback, kl::Providers provider) override {
        // Returns before Answer(), so a failing request is not added to the list of asked
        // providers. The failure also comes from a worker thread.
        if (crossFails) {
            async::WorkerPool::Shared().Post(
                [callback] { callback(kl::KLAuthResult(false, "no cross user", "", "", kl::Providers::Facebook)); });
            return;
        }
        Answer(std::move(callback), "cross-token", provider);
    }
    bool crossFails = false;
    std::vector<kl::Providers> asked;

private:
    void Answer(kl::IKLAuthResult callback, std::string token, kl::Providers provider) {
        // Noted before the work is posted, so the list shows the order of the questions and not
        // that of the answers.
        asked.push_back(provider);
        async::WorkerPool::Shared().Post(
            [callback, token] { callback(kl::KLAuthResult(true, "", token, "u", kl::Providers::Firebase)); });
    }
    async::Event<> loggedIn_, loggedOff_;
};

// Reports a social sign-in without having a user: LoggedUser() is null, so the client must go by
// IsLoggedIntoSocial() to decide on the cross-app token.
class SocialLogin : public kl::IKLLogin {
public:
    std::shared_ptr<const kl::KLLoginUser> LoggedUser() const override { return nullptr; }
    kl::KLLoginEvent& OnLogin() override { return onLogin_; }
    kl::KLLoginEvent& OnLogout() override { return onLogout_; }
    void Login(kl::IKLLoginResult, kl::Providers) override {}
    void Logout(kl::IKLLoginResult, kl::Providers) override {}
    bool IsLoggedIntoSocial() override { return true; }

private:
    kl::KLLoginEvent onLogin_, onLogout_;
};

TEST_F(ServerClientThreads, SocialSignInAddsTheCrossAppTokenFromWorkerThreads) {
    auto fake = std::make_shared<WorkerThreadAuth>();
    // Takes the place of the real auth from SetUp(); TearDown() resets that entry whatever it
    // holds.
    kl::KLApp::Services().auth = fake;
    kl::KLApp::Services().login = std::make_shared<SocialLogin>();

    // The fake tokens are refused by the server; what counts is what was sent.
    auto task = Finish(client.FreePacks());
    EXPECT_EQ(StatusOf(task), 401);
    // The game token is asked for with Firebase first, then the cross-app token with Facebook.
    EXPECT_EQ(fake->asked, (std::vector<kl::Providers>{kl::Providers::Firebase, kl::Providers::Facebook}));
    auto seen = Inventory();
    // One request for two tokens that arrive separately: the client must not send until it has
    // both.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("X-Kelvo-Game-User-Id-Token"), "game-token");
    EXPECT_EQ(seen[0].Header("X-Kelvo-Cross-App-User-Id-Token"), "cross-token");
    EXPECT_FALSE(log.Contains("cross-token"));

    // The game token still arrives. The call must fail even so, and not go out with half of the
    // identity.
    fake->crossFails = true;
    auto failed = Finish(client.FreePacks());
    EXPECT_TRUE(FailedWith<std::runtime_error>(failed));
    EXPECT_FALSE(FailedWith<HttpRequestException>(failed));
    EXPECT_TRUE(log.Contains("Error getting the crossApp user token. Error: no cross user"));
    // Still the one request from the first half, so the failed call sent nothing.
    EXPECT_EQ(Inventory().size(), 1u);
    // TearDown() does not reset the login service, so it has to be done here, or later tests would
    // count as signed in socially.
    kl::KLApp::Services().login.reset();
}

// A wrapper in any state, for the answer check.
class StubRequest : public game::IWebRequestWrapper {
public:
    // Status and flags are set independently, so a test can build states that contradict each
    // other, such as a network error with status 200.
    StubRequest(std::int64_t status, bool network, bool http) : status_(status), network_(network), http_(http) {}
    std::string error() const override { return "broken"; }
    std::string url() const override { return ""; }
    std::int64_t responseCode() const override { return status_; }
    bool isNetworkError() const override { return network_; }
    bool isHttpError() const override { return http_; }
    bool isDone() const override { return true; }
    float progress() const override { return 1; }
    int AddCompleted(CompletedHandler) override { return 0; }
    void RemoveCompleted(int) override {}
    std::string GetResponseText() const override { return ""; }
    // A status outside 200 to 299 is an error even with both flags off, which is how 302 gets
    // refused below.
    bool HasError() const override { return network_ || http_ || status_ < 200 || status_ > 299; }
    std::shared_ptr<game::WebRequestAsyncOperationAwaiter> GetAwaiter() override { return nullptr; }

private:
    std::int64_t status_;
    bool network_, http_;
};

TEST(GameServerAnswers, CheckAndCreditBody) {
    EXPECT_NO_THROW(GameServerClient::ValidateRequestResponse(StubRequest(200, false, false)));
    // Any 2xx status will do, not just 200.
    EXPECT_NO_THROW(GameServerClient::ValidateRequestResponse(StubRequest(204, false, false)));
    EXPECT_THROW(GameServerClient::ValidateRequestResponse(StubRequest(302, false, false)), HttpRequestException);
    // Status 0 with the network flag is still an HTTP failure, the kind callers see for a dropped
    // connection.
    EXPECT_THROW(GameServerClient::ValidateRequestResponse(StubRequest(0, true, false)), HttpRequestException);
    try {
        // A network error after a 200 must be refused, but not with the HTTP type, whose status
        // would then read as a success.
        GameServerClient::ValidateRequestResponse(StubRequest(200, true, false));
        // Reached if nothing was thrown. It records the failure without throwing, so the handlers
        // below do not run.
        ADD_FAILURE() << "accepted a network error";
    } catch (const HttpRequestException&) {
        ADD_FAILURE() << "a 2xx status cannot be an HTTP failure";
    } catch (const std::runtime_error& e) {
        // The message carries the status, so the log still shows what the server said.
        EXPECT_NE(std::string(e.what()).find("200"), std::string::npos);
    }
    // Compared as exact text, including the spaces after the colons and the comma.
    EXPECT_EQ(GameServerClient::CreditBody("Premium", 2), R"({"id": "Premium", "quantity": 2})");
    // A quote in the id has to be escaped, or it would end the JSON string early: a"b is sent as
    // a\"b.
    EXPECT_EQ(GameServerClient::CreditBody("a\"b", 1), R"({"id": "a\"b", "quantity": 1})");
}

}  // namespace
