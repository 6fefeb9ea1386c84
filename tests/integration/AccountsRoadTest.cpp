// The accounts modules wired as the hub wires them, against the local studio server: an
// anonymous player saves to the cloud, links the social network (the sync finds the cloud copy
// and the game keeps the local data), and signs out again to a new anonymous player.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/KLAuth.h"
#include "accounts/KLLogin.h"
#include "accounts/KLSocial.h"
#include "accounts/SocialAnalytics.h"
#include "data/CloudSaveServices.h"
#include "data/CloudStorageFactory.h"
#include "data/KLFixturesProvider.h"
#include "data/KLPlayerPrefs.h"
#include "data/KLSaveArchive.h"
#include "data/LibraryDatabase.h"
#include "data/SaveFileEncoder.h"
#include "frame/BuildConfig.h"
#include "frame/IAnalytics.h"
#include "frame/Utils.h"
#include "hub/KLApp.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/facebook/FacebookGraph.h"
#include "platform/sdk/facebook/FacebookLogin.h"
#include "platform/sdk/facebook/FacebookSession.h"
#include "platform/sdk/firebase/FirebaseApp.h"
#include "platform/sdk/firebase/FirebaseAuth.h"
#include "platform/sdk/firebase/FirebaseStorage.h"
#include "support/StudioServer.h"

namespace {

// Wires authentication, cloud saves, the social network and login together over a local server,
// then takes one player through all of them in a single test. Small fakes stand in for analytics,
// the game's save decisions and the fixture versions, and they count what the services ask of
// them. Requests and worker jobs finish outside the test's own calls, so after each asynchronous
// step the test pumps workers, HTTP and engine frames until a condition holds. Each step builds on
// the state left by the one before: the same user, the same cloud copy and running event totals.
class Analytics : public kl::IAnalytics, public kl::IUserPropertyManager {
public:
    void SetScreen(const std::string&) override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void LogPurchase(const std::string&, float, const std::string&, bool) override {}
    void SendEvent(const std::string& name, const std::vector<kl::AnalyticsParameter>&) override {
        std::lock_guard lock(mutex);
        events.push_back(name);
    }
    int Count(const std::string& name) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }

    // Guards events: both the recording and the counting take it, so an event may arrive from
    // another thread while the test counts.
    std::mutex mutex;
    std::vector<std::string> events;
};

// The game keeps its local data whenever the cloud holds another copy.
class GameSaves : public kl::IGameSaveManager {
public:
    std::string GetGameInformation() override { return "[ coins ]"; }
    std::vector<std::string> GetFilesPathsToSave() override { return {}; }
    // Answers at once with an already resolved promise that picks the local copy. The counter lets
    // the test check that the sync asked exactly once.
    async::Promise<kl::CloudSaveConflictResult> ResolveSaveConflict(const kl::ISaveFileHeader&,
                                                                    const kl::ISaveFileHeader&) override {
        ++conflicts;
        return async::Promise<kl::CloudSaveConflictResult>::Resolved({kl::CloudSaveConflictSolution::Local, false});
    }
    int conflicts = 0;
};

class Versions : public kl::IFixtureVersionsProvider {
public:
    std::int32_t GameFixtureVersion() override { return 0; }
    std::int32_t KLFixtureVersion() override { return kl::KLFixturesProvider::TARGET_VERSION; }
};

// A default Result means the callback has not run yet; done tells that apart from a callback that
// reported failure.
struct Result {
    bool done = false;
    bool success = false;
    std::string message;
};

class AccountsRoadThreads : public ::testing::Test {
protected:
    // The order matters: the build configuration is set first because the services read their
    // address from it, and each service is created before the ones that take it as an argument,
    // from auth through storage and cloud save to login.
    void SetUp() override {
        // Every service lives on the one local server; the stand-ins take its address from the
        // build configuration, as in the played game.
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(
            kl::BuildConfig::FromJson(nlohmann::json{{"productionServerAddress", server.BaseUrl()},
                                                     {"developmentServerAddress", server.BaseUrl()},
                                                     {"internetProbeAddress", server.BaseUrl() + "/social/v1/users"}})));
        sdk::facebook::FacebookSession::SetServiceAddress(server.BaseUrl());
        sdk::facebook::FB::Init();
        h.Step();

        auth = kl::KLAuthFactory::Create(kl::KLAuthServerOptions{});
        auth->Initialize();
        auto storage = kl::CloudStorageFactory::Create(auth);
        archive = kl::KLSaveArchiveFactory::Create(game, std::make_shared<Versions>(), {kl::LibraryDatabase::Instance().DBPath()},
                                                   [] { return std::string("road-save"); });
        auto encoder = std::make_shared<kl::SaveFileEncoder>(h.dataFolder().string());
        cloudSave = kl::CloudSaveFactory::Create(game, storage, archive, encoder, analytics);
        auto socialAnalytics = std::make_shared<kl::SocialAnalytics>(analytics);
        kl::KLSocialServices services;
        services.sdkInitialized = [] { return sdk::facebook::FB::IsInitialized(); };
        // Social is built before login, and login needs social, so this looks login up at call
        // time. Until login exists, or after it is released, the answer is that nobody is logged
        // in.
        services.loggedUser = [this]() -> std::shared_ptr<const kl::KLLoginUser> {
            return login ? login->LoggedUser() : nullptr;
        };
        services.userProperties = [this]() -> kl::IUserPropertyManager* { return analytics.get(); };
        social = std::make_shared<kl::KLSocial>(socialAnalytics, std::move(services));
        login = std::make_shared<kl::KLLogin>(auth, social, cloudSave, socialAnalytics);
        login->Initialize();
    }

    // Worker jobs finish before the services they may use are released. The server and the engine
    // are fixture members, so both are still alive while the database object is destroyed and the
    // HTTP client shuts down.
    void TearDown() override {
        async::WorkerPool::Shared().WaitIdle();
        login.reset();
        social.reset();
        cloudSave.reset();
        if (auto* db = engine::FindObjectOfType<kl::LibraryDatabase>(true)) engine::DestroyImmediate(db->gameObject());
        engine::HttpClient::Shared().Shutdown();
    }

    // Each round drains the workers, tests the condition, waits for a request if one is in flight,
    // and then steps a frame so the engine can deliver results. The limit counts frames, not time,
    // and the condition is tested once more after the last frame.
    bool Pump(const std::function<bool()>& done, int maxFrames = 600) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            async::WorkerPool::Shared().WaitIdle();
            if (done()) return true;
            // Waits only when a request is in flight, so a round with nothing to wait for goes
            // straight to the next frame.
            if (engine::HttpClient::Shared().InFlightCount() > 0) {
                engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(30));
            }
            h.Step();
        }
        return done();
    }

    std::shared_ptr<Result> Login(kl::Providers provider) {
        // Shared with the callback, so a reply that comes after the pump has given up still writes
        // to live memory.
        auto result = std::make_shared<Result>();
        login->Login(
            [result](bool success, const std::string& message, kl::Providers) {
                *result = {true, success, message};
            },
            provider);
        // A timeout is recorded but does not stop the helper; the caller then gets success as
        // false and its own assertion ends the test.
        EXPECT_TRUE(Pump([&] { return result->done; }));
        return result;
    }

    // A rejected promise ends the pump early but still gives false, as does one that is pending
    // when the frames run out.
    bool Settled(const async::Promise<void>& promise) {
        return Pump([&] { return !promise.IsPending(); }) && promise.IsResolved();
    }

    // Members are destroyed in reverse order, so the services go before the engine, the engine
    // before the server, and the log capture last.
    engine::LogCapture log;
    testsupport::StudioServer server;
    engine::testing::HeadlessEngine h;
    std::shared_ptr<Analytics> analytics = std::make_shared<Analytics>();
    std::shared_ptr<GameSaves> game = std::make_shared<GameSaves>();
    std::shared_ptr<kl::KLAuth> auth;
    std::shared_ptr<kl::KLSaveArchive> archive;
    std::shared_ptr<kl::CloudSaveServices> cloudSave;
    std::shared_ptr<kl::KLSocial> social;
    std::shared_ptr<kl::KLLogin> login;
};

TEST_F(AccountsRoadThreads, AnonymousPlayerSavesLinksTheSocialNetworkSyncsAndSignsOut) {
    // 1. An anonymous player for the installation.
    auto anonymousLogin = Login(kl::Providers::Firebase);
    ASSERT_TRUE(anonymousLogin->success) << anonymousLogin->message;
    // Kept as a copy to compare with later: linking must leave this id unchanged, and signing out
    // must replace it.
    const std::string anonymous = auth->GetGameUserId();
    ASSERT_FALSE(anonymous.empty());
    EXPECT_TRUE(auth->IsAnonymous());

    // 2. The player's data goes to the cloud under that user.
    cloudSave->EnableServices();
    kl::KLPlayerPrefs::Set("coins", 10);
    auto upload = cloudSave->Upload(false);
    ASSERT_TRUE(Settled(upload));
    // Event counts are never reset, so the expected totals grow over the test: 1 here, 2 after the
    // sync and 3 after the last upload.
    EXPECT_EQ(analytics->Count("kl_cloud_save"), 1);

    // 3. Linking the social network keeps the player's game user; the sync finds the cloud copy
    //    and the game keeps the local data, which is uploaded again.
    sdk::facebook::FacebookLogin::SetLoginDialog(sdk::facebook::FacebookLogin::FixedUserDialog("100001"));
    auto socialLogin = Login(kl::Providers::Facebook);
    ASSERT_TRUE(socialLogin->success) << socialLogin->message;
    EXPECT_EQ(socialLogin->message, "Login finished successfully. Provider: Facebook");
    EXPECT_EQ(auth->GetGameUserId(), anonymous);
    EXPECT_FALSE(auth->IsAnonymous());
    EXPECT_TRUE(auth->GetServerUserId().has_value());
    ASSERT_NE(login->LoggedUser(), nullptr);
    EXPECT_EQ(login->LoggedUser()->UserId(), "100001");
    // One conflict, one restore event and a second save event together show that the sync found
    // the cloud copy, asked the game once and uploaded the local data again.
    EXPECT_EQ(game->conflicts, 1);
    EXPECT_EQ(analytics->Count("kl_cloud_restore"), 1);
    EXPECT_EQ(analytics->Count("kl_cloud_save"), 2);
    // Pumped rather than checked directly, because this event may come after the login callback.
    ASSERT_TRUE(Pump([&] { return analytics->Count("kl_facebook_login") == 1; }));
    // Copied now because LoggedUser is null after the logout; the last check needs the token.
    const std::string accessToken = login->LoggedUser()->AccessTokenString();

    // 4. Signing out of the social network leaves a new anonymous player.
    auto logout = std::make_shared<Result>();
    login->Logout(
        [logout](bool success, const std::string& message, kl::Providers) {
            *logout = {true, success, message};
        },
        kl::Providers::Facebook);
    // The callback alone is not enough: the checks below also need login to have finished its
    // remaining work.
    ASSERT_TRUE(Pump([&] { return logout->done && !login->IsBusy(); }));
    EXPECT_TRUE(logout->success) << logout->message;
    EXPECT_EQ(logout->message, "Logged out successfully");
    EXPECT_EQ(login->LoggedUser(), nullptr);
    EXPECT_FALSE(login->IsLoggedIntoSocial());
    EXPECT_EQ(auth->GetServerUserId(), std::nullopt);
    EXPECT_TRUE(auth->IsAnonymous());
    EXPECT_NE(auth->GetGameUserId(), anonymous);
    EXPECT_FALSE(auth->GetGameUserId().empty());

    // The new player has a cloud path of their own: the next upload goes there.
    auto fresh = cloudSave->Upload(false);
    ASSERT_TRUE(Settled(fresh));
    EXPECT_EQ(analytics->Count("kl_cloud_save"), 3);

    // The capture covers the whole test, so this looks for the access token in the messages of
    // every step, sign-out and last upload included.
    for (const auto& line : log.Messages()) EXPECT_EQ(line.find(accessToken), std::string::npos) << line;
}

}  // namespace
