// The game as it starts, against the local studio server with the played game's content: the
// boot scene and the whole start-up, the anonymous sign-in, the first scene, the download scene
// with every page pack, the HUD with the home scene; the inventory copied into "GameDB"; the
// switch of screens; and the same road through the server's faults.

#include <gtest/gtest.h>

#include <filesystem>

#include "accounts/IAuthProvider.h"
#include "content/ContentTestSupport.h"
#include "frame/BuildConfig.h"
#include "frame/GameServices.h"
#include "game/GameScenes.h"
#include "game/hud/HudController.h"
#include "game/inventory/GameDatabase.h"
#include "game/inventory/IOwnedPacksModel.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"
#include "presentation/LoadingScreenTemplate.h"
#include "support/StudioServer.h"

namespace {

using contenttest::Pump;

// The played game's server content, made by the build beside the server.
std::string PlayedContent() { return (std::filesystem::path(STUDIO_SERVER_PATH).parent_path() / "studio-content").string(); }

bool Loaded(const char* scene) { return engine::SceneManager::GetSceneByName(scene).isLoaded(); }

class GameRoadThreads : public ::testing::Test {
protected:
    GameRoadThreads() : server({.contentDir = PlayedContent()}) {}

    void SetUp() override {
        kl::BuildConfig::SetServerAddressOverride(server.BaseUrl());
        game::GameSceneLooks looks;
        looks.splash = kl::LoadingScreenTemplate::Create("Splash", {});
        looks.loadingScreen = kl::LoadingScreenTemplate::Create("Loading", {});
        game::RegisterGameScenes(looks);
    }
    void TearDown() override {
        kl::KLApp::Shutdown();
        kl::BuildConfig::ClearServerAddressOverride();
        engine::HttpClient::Shared().Shutdown();
    }

    bool AtHome(int frames = 3000) {
        return Pump(
            h, [] { return Loaded("HudScene") && Loaded("HomeScene") && !Loaded("Downloads"); }, frames, 0.05);
    }
    std::string GameUser() {
        kl::IAuthProvider* auth = kl::KLApp::Auth();
        return auth ? auth->GetGameUserId() : "";
    }
    // Back through the download scene, as the switch-user screen goes.
    void PassDownloadsAgain() { engine::SceneManager::LoadScene("Assets/Scenes/Initialization/GameInitialization.moxel"); }

    testsupport::StudioServer server;
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
};

TEST_F(GameRoadThreads, SignsInDownloadsAndReachesTheHudWithTheServersInventory) {
    engine::SceneManager::LoadScene(0);
    ASSERT_TRUE(AtHome());
    ASSERT_TRUE(kl::KLApp::IsInitialized());
    const std::string uid = GameUser();
    ASSERT_FALSE(uid.empty());
    EXPECT_TRUE(kl::KLApp::Auth()->IsAnonymous());
    // The server knows the player the game signed in.
    EXPECT_NO_THROW(server.SetInventory(
        uid,
        {{"owned", {{{"id", "12"}, {"quantity", 2}}}}, {"glued", {"5"}}, {"packs", {{{"id", "Premium"}, {"quantity", 3}}}}}));

    // "GameDB" holds the sticker table, empty for a new player.
    auto* database = engine::GameObject::Find("Database")->GetComponent<game::GameDatabase>();
    EXPECT_EQ(database->DBPath(), (h.dataFolder() / "GameDB.db").string());
    auto stickers = kl::GameServices::GetService<game::IOwnedStickersModel>();
    EXPECT_TRUE(stickers->GetLocalDatabase().empty());

    // The HUD swaps its screens.
    auto* hud = engine::FindObjectOfType<game::HudController>();
    ASSERT_NE(hud, nullptr);
    hud->OpenAlbumScene();
    ASSERT_TRUE(Pump(
        h, [] { return Loaded("AlbumScene") && !Loaded("HomeScene"); }, 600, 0.05));
    hud->OpenHomeScene();
    ASSERT_TRUE(Pump(
        h, [] { return Loaded("HomeScene") && !Loaded("AlbumScene"); }, 600, 0.05));

    // A pass through the downloads copies the server's inventory, once more signed in as before.
    PassDownloadsAgain();
    ASSERT_TRUE(Pump(
        h, [] { return Loaded("Downloads"); }, 600, 0.05));
    ASSERT_TRUE(AtHome());
    EXPECT_EQ(GameUser(), uid);
    stickers = kl::GameServices::GetService<game::IOwnedStickersModel>();
    EXPECT_EQ(stickers->GetSticker(12), (game::OwnedStickerDAO{12, 2, false}));
    EXPECT_EQ(stickers->GetSticker(5), (game::OwnedStickerDAO{5, 0, true}));
    EXPECT_EQ(kl::GameServices::GetService<game::IOwnedPacksModel>()->GetQuantityByPackId("Premium"), 3);
    EXPECT_FALSE(log.Contains("Anonymous login failed!"));
}

TEST_F(GameRoadThreads, TheServersFaultsDelayTheRoadButDoNotEndIt) {
    // The identity service refuses twice, the inventory fails once: the first scene retries the
    // sign-in, the download scene its attempt.
    server.AddFault({.pathPrefix = "/identity/v1/projects/game", .method = "POST", .count = 2, .status = 503});
    server.AddFault({.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .count = 1, .status = 500});
    engine::SceneManager::LoadScene(0);
    ASSERT_TRUE(AtHome(6000));
    EXPECT_GE(log.Count("Anonymous login failed!"), 1);
    EXPECT_FALSE(GameUser().empty());
}

}  // namespace
