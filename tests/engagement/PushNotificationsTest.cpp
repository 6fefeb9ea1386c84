// Push-token registration against the local studio server: once per user and token, skipped
// while on its way, retried after failures, kept across launches.

#include <gtest/gtest.h>

#include "EngagementTestSupport.h"
#include "engagement/KLPushNotifications.h"
#include "engagement/KLPushNotificationsDummy.h"
#include "engagement/KLPushNotificationsFirebase.h"
#include "frame/ArgumentException.h"
#include "frame/BuildConfig.h"
#include "platform/engine/Log.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/sdk/firebase/FirebaseMessaging.h"
#include "support/StudioServer.h"

namespace {

using kl::KLPushNotifications;

// Counting this line in the log gives the number of registrations that were started, so a skipped
// or repeated send shows up as a wrong count.
constexpr const char* SENDING = "Registering FCM token in Push Server.";
constexpr const char* DONE = "Register token successful.";

// Identity tokens of real users of the local server, answered on a worker as the identity layer does.
class FakeAuth : public kl::IAuthProvider {
public:
    async::Event<>& LoggedIntoGameAuth() override { return signedIn; }
    async::Event<>& LoggedOffFromGameAuth() override { return signedOut; }
    void LogoutGameUser() override {
        user = {};
        signedOut.Raise();
    }
    void LogoutCrossUser() override {}
    async::Promise<void> LoginWithInstallation() override { return async::Promise<void>::Resolved(); }
    bool IsAnonymous() const override { return true; }
    async::Promise<void> LoginWithFacebook(const std::string&, const std::string&) override {
        return async::Promise<void>::Resolved();
    }
    std::string GetGameUserId() const override { return user.uid; }
    std::optional<std::string> GetServerUserId() const override { return std::nullopt; }
    // The outcome and the user are read here, on the calling thread, and the worker gets its own
    // copy, so a test may change the fields afterwards without altering an answer already on its
    // way. The callback runs off the main thread, so the module has to cope with that.
    void GetGameIdToken(kl::IKLAuthResult callback, kl::Providers provider) override {
        ++asked;
        EXPECT_EQ(provider, kl::Providers::Firebase);
        kl::KLAuthResult result = failTokens ? kl::KLAuthResult(false, "token service down", "", user.uid, provider)
                                             : kl::KLAuthResult(true, "", user.idToken, user.uid, provider);
        async::WorkerPool::Shared().Post([callback, result] { callback(result); });
    }
    void GetCrossAppIdToken(kl::IKLAuthResult, kl::Providers) override {}

    // The user is stored before the event is raised, because a handler that asks for the id or the
    // identity token during the raise must already see the new user.
    void SignIn(const testsupport::IdentityUser& who) {
        user = who;
        signedIn.Raise();
    }

    testsupport::IdentityUser user;
    bool failTokens = false;
    // Shows how far a registration got: an unchanged count means it was dropped before an identity
    // token was even requested.
    int asked = 0;
    async::Event<> signedIn;
    async::Event<> signedOut;
};

// Reports the token the test gives, on the main thread.
class FakeProvider : public kl::IPushNotificationsProvider {
public:
    // Raises the held token inside the call, so initialising again reports the same token again,
    // as a relaunch needs.
    void Initialize() override { tokenReceived.Raise(token); }
    TokenReceivedEvent& TokenReceived() override { return tokenReceived; }
    MessageReceivedEvent& MessageReceived() override { return messageReceived; }
    void Report(std::string next) {
        token = std::move(next);
        tokenReceived.Raise(token);
    }
    std::string token = "token-1";
    TokenReceivedEvent tokenReceived;
    MessageReceivedEvent messageReceived;
};

class PushRegistrationThreads : public ::testing::Test {
protected:
    static void TearDownTestSuite() { engagement_test::SharedServer::Stop(); }

    // The server is shared by the whole suite, so faults left by an earlier test have to go first.
    // The address override is static state as well, which is why the destructor clears it.
    PushRegistrationThreads() {
        server.ClearFaults();
        kl::BuildConfig::SetServerAddressOverride(server.BaseUrl());
    }
    ~PushRegistrationThreads() override { kl::BuildConfig::ClearServerAddressOverride(); }

    // A launch of the app: a new module over the same stored values.
    std::shared_ptr<KLPushNotifications> Launch() {
        // Modules made here share one auth and one provider, so a test shuts the old module down
        // before launching the next. Otherwise both would react to the same sign-in.
        auto push = std::make_shared<KLPushNotifications>(auth, provider);
        push->Initialize();
        return push;
    }

    // True as soon as no token is in flight. A failed registration settles too, so callers must
    // check the outcome separately.
    bool Settled(const std::shared_ptr<KLPushNotifications>& push, int frames = 60) {
        return engagement_test::PumpUntil(
            h, [&] { return !push->TokenBeingSent(); }, frames);
    }

    std::string Stored(const char* key) { return engine::PlayerPrefs::GetString(key); }

    // Declared before the engine, so it is constructed first and destroyed last and also catches
    // what is logged while the engine starts and stops.
    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    testsupport::StudioServer& server = engagement_test::SharedServer::Get();
    std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
};

// The launch reports a token while nobody is signed in, so nothing goes out until the sign-in.
// What counts as registered is the pair of user and token: the same pair is skipped after a
// relaunch, while a second user on the same device sends the same token again, which makes two
// sends in all.
TEST_F(PushRegistrationThreads, AFreshInstallRegistersAtTheFirstSignInAndThenOncePerUser) {
    auto first = server.SignUpAnonymous();
    auto second = server.SignUpAnonymous();
    auto push = Launch();
    h.Step();
    EXPECT_EQ(log.Count(SENDING), 0);

    auth->SignIn(first);
    ASSERT_TRUE(Settled(push));
    EXPECT_EQ(server.PushTokenOf(first.uid), "token-1");
    EXPECT_EQ(Stored(KLPushNotifications::CURRENT_TOKEN), "token-1");
    EXPECT_EQ(Stored(KLPushNotifications::TOKEN_BEING_SENT), "");
    EXPECT_EQ(Stored(KLPushNotifications::LAST_SENT_TOKEN), "token-1");
    EXPECT_EQ(Stored(KLPushNotifications::LAST_GAME_USER_ID), first.uid);

    push->Shutdown();
    push = Launch();
    h.Step();
    // The auth still holds the first user here, so the relaunch finds both the stored token and
    // the stored user id unchanged.
    EXPECT_EQ(log.Count("FCM token already registered."), 1);
    auth->LogoutGameUser();
    auth->SignIn(second);
    ASSERT_TRUE(Settled(push));
    EXPECT_EQ(server.PushTokenOf(second.uid), "token-1");
    EXPECT_EQ(log.Count(SENDING), 2);
    EXPECT_EQ(log.Count(DONE), 2);
    // The token itself must stay out of the log, also in the lines about sending it.
    EXPECT_FALSE(log.Contains("token-1"));
}

TEST_F(PushRegistrationThreads, ASecondSignInWhileTheFirstIsOnItsWayIsSkipped) {
    auto push = Launch();
    auto user = server.SignUpAnonymous();
    auth->SignIn(user);
    // No frame is stepped between the two sign-ins, so the second one finds the first registration
    // still in flight. It takes the already-registered path and asks for no second identity token.
    auth->SignIn(user);
    ASSERT_TRUE(Settled(push));
    EXPECT_EQ(log.Count(SENDING), 1);
    EXPECT_EQ(log.Count("FCM token already registered."), 1);
    EXPECT_EQ(auth->asked, 1);
}

TEST_F(PushRegistrationThreads, AFailedRegistrationIsTriedAgainAfterABackOff) {
    // The fault is optional because the last row fails earlier, at the identity token, before the
    // server is involved. A count of -1 keeps a fault active until it is cleared.
    struct Case {
        const char* name;
        std::optional<testsupport::Fault> fault;
        bool failTokens;
        const char* logged;
    };
    const Case cases[] = {
        {"error status", testsupport::Fault{.pathPrefix = "/push", .count = -1, .status = 503}, false,
         "[KLPushNotifications] Error in request.\nStatus: 503\nTitle: Service Unavailable\nDetail: "},
        {"not a JSON answer", testsupport::Fault{.pathPrefix = "/push", .count = -1, .status = 500, .malformed = true}, false,
         "[KLPushNotifications] Error in request.\nStatus: 500\nTitle: \nDetail: "},
        {"no answer", testsupport::Fault{.pathPrefix = "/push", .count = -1, .close = true}, false, "Status: 0"},
        {"no identity token", std::nullopt, true, "[KLPushNotifications] Error to get auth user token: token service down"},
    };
    for (const Case& c : cases) {
        // Each row starts as a fresh install. The user is emptied too, since a launch with the
        // previous row's user would register at once and add to the count of sends.
        engine::PlayerPrefs::DeleteAll();
        auth->user = {};
        log.Clear();
        auto user = server.SignUpAnonymous();
        if (c.fault) server.AddFault(*c.fault);
        auth->failTokens = c.failTokens;
        auto push = Launch();
        auth->SignIn(user);
        ASSERT_TRUE(Settled(push)) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name;
        EXPECT_EQ(server.PushTokenOf(user.uid), std::nullopt) << c.name;
        EXPECT_EQ(Stored(KLPushNotifications::LAST_SENT_TOKEN), "") << c.name;

        // The cause of the failure is removed before the wait, so the retry can succeed without a
        // new sign-in or token from the test.
        server.ClearFaults();
        auth->failTokens = false;
        // Brackets the back-off: 240 frames after the failure there is still only the first send,
        // and the retry has to start and finish within the next 120.
        h.Step(4 * 60);
        EXPECT_EQ(log.Count(SENDING), 1) << c.name;
        ASSERT_TRUE(engagement_test::PumpUntil(
            h, [&] { return log.Contains(DONE); }, 120))
            << c.name;
        EXPECT_EQ(log.Count(SENDING), 2) << c.name;
        EXPECT_EQ(server.PushTokenOf(user.uid), "token-1") << c.name;
        // The retry timer has already run by now, so shutting down must not try to stop it again.
        push->Shutdown();
        EXPECT_FALSE(log.Contains("Cant stop a null coroutine!")) << c.name << ": the retry timer had already run";
    }
}

TEST_F(PushRegistrationThreads, ATokenThatArrivesWhileAnotherIsOnItsWayIsSentAfterIt) {
    auto push = Launch();
    auto user = server.SignUpAnonymous();
    auth->SignIn(user);
    // Quotes, a backslash and braces would break the request body if the token were pasted into
    // JSON unescaped. The server must hold exactly this text afterwards. Being a different token,
    // it is not skipped but waits for the first send to finish.
    provider->Report(R"(a"b\c},"x":"y)");
    ASSERT_TRUE(engagement_test::PumpUntil(h, [&] { return log.Count(DONE) == 2; }));
    EXPECT_EQ(server.PushTokenOf(user.uid), R"(a"b\c},"x":"y)");
    EXPECT_EQ(Stored(KLPushNotifications::LAST_SENT_TOKEN), R"(a"b\c},"x":"y)");
}

TEST_F(PushRegistrationThreads, AResetAttachesEachHandlerOnce) {
    auto push = Launch();
    // With the launch this makes four initialisations, so a handler left behind by a shutdown
    // would show as a higher subscriber count and as extra sends.
    for (int i = 0; i < 3; ++i) {
        push->Shutdown();
        push->Initialize();
    }
    EXPECT_EQ(provider->tokenReceived.SubscriberCount(), 1u);
    EXPECT_EQ(auth->signedIn.SubscriberCount(), 1u);
    auth->SignIn(server.SignUpAnonymous());
    ASSERT_TRUE(Settled(push));
    EXPECT_EQ(log.Count(SENDING), 1);
    push->Shutdown();
    EXPECT_EQ(auth->signedOut.SubscriberCount(), 0u);
}

TEST_F(PushRegistrationThreads, TheMessagingTokenIsRegisteredAndSoIsItsReplacement) {
    auto firebase = std::make_shared<kl::KLPushNotificationsFirebase>();
    auto push = std::make_shared<KLPushNotifications>(auth, firebase);
    auto user = server.SignUpAnonymous();
    // Set without raising the sign-in event, so the arrival of the token is what starts the
    // registration here.
    auth->user = user;
    push->Initialize();
    ASSERT_TRUE(engagement_test::PumpUntil(h, [&] { return log.Contains(DONE); }));
    const std::string token = firebase::messaging::FirebaseMessaging::StoredToken();
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(server.PushTokenOf(user.uid), token);

    firebase::messaging::FirebaseMessaging::RotateToken();
    ASSERT_TRUE(engagement_test::PumpUntil(h, [&] { return log.Count(DONE) == 2; }));
    EXPECT_NE(server.PushTokenOf(user.uid), token);
    EXPECT_EQ(server.PushTokenOf(user.uid), firebase::messaging::FirebaseMessaging::StoredToken());
    push->Shutdown();
}

TEST(PushRegistration, NothingIsSentWithoutATokenOrWithoutCollaborators) {
    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    auto auth = std::make_shared<FakeAuth>();
    // A user is signed in, so the missing token alone holds the registration back, and it does so
    // before an identity token is asked for.
    auth->user = {"someone", "id-token", ""};
    auto push = std::make_shared<KLPushNotifications>(auth, std::make_shared<kl::KLPushNotificationsDummy>());
    push->Initialize();
    EXPECT_TRUE(log.Contains("No push token yet."));
    EXPECT_EQ(auth->asked, 0);
    EXPECT_THROW(KLPushNotifications(nullptr, std::make_shared<kl::KLPushNotificationsDummy>()), kl::ArgumentNullException);
    EXPECT_THROW(KLPushNotifications(auth, nullptr), kl::ArgumentNullException);
}

}  // namespace
