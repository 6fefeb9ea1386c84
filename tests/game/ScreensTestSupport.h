/*
 * Runs the game's screens in a headless engine whose clock a test advances frame by frame. SetUp
 * registers the services the screens look up, with HandServer in the server's place: it records
 * glue and pack requests and keeps them waiting until the test answers. UseStudioServer swaps in
 * the real client, which has to happen before a screen fetches the service. A test then puts rows
 * in the sticker table with Own, loads a scene and steps with Pump or Frames until the state it
 * wants shows. TearDown ends what still waits before the services go.
 */
#pragma once
// The screens' surroundings for their tests: the game's own bundles and scenes, the real sticker
// table over "GameDB", the pack counts, the signal dispatcher, a touch locker that counts (the premium tests' stand-ins), and
// either a game server whose answers the test gives by hand or the real client against the local
// studio server (with its fault switches). Frames are stepped with the fake clock.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/BundleResources.h"
#include "content/ContentTestSupport.h"
#include "content/DlcFakes.h"
#include "frame/BuildConfig.h"
#include "frame/GameServices.h"
#include "frame/SignalDispatcher.h"
#include "game/GameBuilders.h"
#include "game/boot/ITouchLocker.h"
#include "game/downloads/ContentBuilders.h"
#include "game/inventory/GameDatabase.h"
#include "game/inventory/OwnedPacksModel.h"
#include "game/inventory/OwnedStickersModel.h"
#include "game/premium/PremiumFakes.h"
#include "game/server/GameServerClient.h"
#include "game/server/IGameServerClient.h"
#include "game/server/PremiumPacksOutbox.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/input/PointerDriver.h"
#include "support/StudioServer.h"

namespace screenstest {

// Every call waits until the test answers it.
struct HandServer : game::IGameServerClient {
    template <class T>
    using Source = async::TaskCompletionSource<T>;

    std::deque<Source<game::FreePack>> freePacks;
    std::deque<Source<std::vector<game::InventoryItem>>> opens;
    // Answers and CancelAll leave the two id lists alone, so they record the requests of the whole
    // test in order, whatever has left the queues.
    std::vector<std::string> openedIds;
    std::deque<Source<void>> glues;
    std::vector<std::int32_t> gluedIds;
    int syncs = 0;
    game::PremiumPacksSyncedEvent synced;

    // No source is kept for this call, so a test can't answer it.
    async::Task<std::vector<game::InventoryObject>> DownloadFullDatabase() override {
        return Source<std::vector<game::InventoryObject>>().task();
    }
    async::Task<void> GlueSticker(std::int32_t id) override {
        gluedIds.push_back(id);
        glues.emplace_back();
        return glues.back().task();
    }
    // A free pack lands in the same queue as the others, marked by its id in openedIds.
    async::Task<std::vector<game::InventoryItem>> OpenFreePack() override { return OpenPack("free_pack"); }
    async::Task<std::vector<game::InventoryItem>> OpenPack(std::string packId) override {
        openedIds.push_back(std::move(packId));
        opens.emplace_back();
        return opens.back().task();
    }
    async::Task<game::FreePack> FreePacks() override {
        freePacks.emplace_back();
        return freePacks.back().task();
    }
    // Done at once, and the synced event isn't raised here: that is left to the test.
    async::Task<void> SyncPremiumPacksWithServer() override {
        ++syncs;
        return async::CompletedTask();
    }
    game::PremiumPacksSyncedEvent& PremiumPacksSynced() override { return synced; }

    // Whatever still waits ends, so that nothing stays suspended on it.
    void CancelAll() {
        // A glue answered through glues.front() stays queued, so some sources may be complete
        // already; the Try form allows for that.
        for (auto& source : freePacks) source.TrySetCanceled();
        for (auto& source : opens) source.TrySetCanceled();
        for (auto& source : glues) source.TrySetCanceled();
        freePacks.clear();
        opens.clear();
        glues.clear();
    }

    // Answers the oldest waiting status request.
    void AnswerFreePacks(std::int32_t quantity, std::int32_t timeLeft) {
        ASSERT_FALSE(freePacks.empty());
        // The source leaves the queue before it is answered, so a request made in reaction finds
        // only those still waiting ahead of it.
        auto source = freePacks.front();
        freePacks.pop_front();
        game::FreePack status;
        status.Quantity = quantity;
        status.TimeLeft = timeLeft;
        source.SetResult(status);
    }
    void FailFreePacks() {
        ASSERT_FALSE(freePacks.empty());
        auto source = freePacks.front();
        freePacks.pop_front();
        source.SetException(std::make_exception_ptr(std::runtime_error("no answer")));
    }
    void AnswerOpen(std::vector<game::InventoryItem> items) {
        ASSERT_FALSE(opens.empty());
        auto source = opens.front();
        opens.pop_front();
        source.SetResult(std::move(items));
    }
    void FailOpen() {
        ASSERT_FALSE(opens.empty());
        auto source = opens.front();
        opens.pop_front();
        source.SetException(std::make_exception_ptr(std::runtime_error("refused")));
    }
};

class ScreensWorld : public ::testing::Test {
protected:
    void SetUp() override {
        h.Step();
        // The database comes first because the sticker model is built on it.
        db = engine::GameObject::Create("Database")->AddComponent<game::GameDatabase>();
        stickers = std::make_shared<game::OwnedStickersModel>(db);
        kl::GameServices::RegisterService<game::IOwnedStickersModel>(stickers);
        kl::GameServices::RegisterService<game::IOwnedPacksModel>(packs);
        kl::GameServices::RegisterService<kl::ISignalDispatcher>(dispatcher);
        kl::GameServices::RegisterService<game::ITouchLocker>(touch);
        kl::GameServices::RegisterService<game::IGameServerClient>(hand);
        game::RegisterContentBuilders();
        game::RegisterGameBuilders();
        // Kept across scene changes, so that pointers still work after a test unloads a scene and
        // loads another.
        engine::DontDestroyOnLoad(engine::EventSystem::Ensure()->gameObject());
    }
    void TearDown() override {
        hand->CancelAll();
        // The cancelled calls get two frames to unwind while the services they may use are still
        // registered.
        Frames(2);
        kl::GameServices::Clear();
        // The client stops while the studio server member still exists.
        engine::HttpClient::Shared().Shutdown();
    }

    // The real client against the local studio server, signed in as a new player.
    void UseStudioServer(game::GameServerClient::Timeouts timeouts = {}) {
        server = std::make_unique<testsupport::StudioServer>();
        // Both addresses lead to the local server, so the choice between production and
        // development doesn't matter.
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(
            nlohmann::json{{"productionServerAddress", server->BaseUrl()}, {"developmentServerAddress", server->BaseUrl()}})));
        player = server->SignUpAnonymous();
        auth->userId = player.uid;
        auth->token = player.idToken;
        kl::KLApp::Services().auth = auth;
        // Takes the place of the HandServer from SetUp; hand stays alive but gets no calls from
        // code that looks the service up afterwards.
        kl::GameServices::RegisterService<game::IGameServerClient>(
            std::make_shared<game::GameServerClient>(std::make_shared<premium_test::FakeOutbox>(), timeouts));
    }

    // The defaults allow 600 frames of 1/30 s, 20 seconds on the fake clock.
    bool Pump(const std::function<bool()>& done, int frames = 600, double dt = 1.0 / 30) {
        return contenttest::Pump(h, done, frames, dt);
    }
    void Frames(int n, double dt = 1.0 / 30) {
        // A condition that never holds makes Pump step all n frames.
        Pump([] { return false; }, n, dt);
    }

    void LoadScene(const char* bundle, const char* scene) {
        auto request = kl::BundleResources::LoadScene(bundle, scene, engine::LoadSceneMode::Additive);
        // A failed ASSERT leaves this helper only, not the test that called it.
        ASSERT_TRUE(Pump([&] { return request->IsDone(); })) << scene;
        ASSERT_TRUE(request->Succeeded()) << scene;
        Frames(2);
    }
    void UnloadScene(const char* bundle, const char* scene) {
        kl::BundleResources::UnloadScene(bundle, scene);
        Frames(3);
    }

    // Sticker rows as the server would have them: (id, copies available, glued).
    void Own(std::vector<game::InventoryItem> available, std::vector<game::InventoryItem> glued = {}) {
        // A sticker may stand in both lists: glued, with spare copies left.
        ASSERT_TRUE(stickers->SyncDatabase({"", std::move(available)}, {"", std::move(glued)}));
    }
    // Returns a copy, so a test has to ask again after each change.
    std::optional<game::OwnedStickerDAO> Row(std::int32_t id) { return stickers->GetSticker(id); }

    template <class T>
    static T* Find() {
        return engine::FindObjectOfType<T>();
    }

    // Declared first, so the engine is built before the members that need it and destroyed after
    // them.
    engine::testing::HeadlessEngine h;
    engine::testing::PointerDriver pointer{h};
    engine::LogCapture log;
    game::GameDatabase* db = nullptr;
    std::shared_ptr<game::OwnedStickersModel> stickers;
    std::shared_ptr<game::OwnedPacksModel> packs = std::make_shared<game::OwnedPacksModel>();
    std::shared_ptr<kl::SignalDispatcher> dispatcher = std::make_shared<kl::SignalDispatcher>();
    std::shared_ptr<premium_test::FakeTouch> touch = std::make_shared<premium_test::FakeTouch>();
    std::shared_ptr<HandServer> hand = std::make_shared<HandServer>();
    // Null unless the test calls UseStudioServer.
    std::unique_ptr<testsupport::StudioServer> server;
    testsupport::IdentityUser player;
    std::shared_ptr<contenttest::FakeAuth> auth = std::make_shared<contenttest::FakeAuth>();
};

}  // namespace screenstest
