/*
 * Builds a world in which the download code runs against a local HTTP server while its sticker
 * table, premium outbox and view are replaced by recording fakes. The server reads a content
 * folder that is filled before it starts; SetUp then points the build configuration at it, signs a
 * player up, and registers the services that a controller looks up. Tests steer the fakes through
 * their public fields and read back what was recorded. Services are global, so TearDown clears
 * them before the next test.
 */
#pragma once
// The download scene's surroundings for its tests: the real content-pack manager and game-server
// client against the local server (pages served from a content folder of the test), fake sticker
// table and wallet outbox, a view that records its popups, and the services wired as the first
// scene wires them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/ContentTestSupport.h"
#include "content/DLCAnalytics.h"
#include "content/DLCManager.h"
#include "content/DlcFakes.h"
#include "data/KLObjectSerializer.h"
#include "frame/BuildConfig.h"
#include "frame/GameServices.h"
#include "game/downloads/IDownloadSceneGraphics.h"
#include "game/downloads/RemoteDLCProvider.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "game/inventory/OwnedPacksModel.h"
#include "game/server/GameServerClient.h"
#include "game/server/PremiumPacksOutbox.h"
#include "hub/KLApp.h"
#include "platform/engine/Log.h"
#include "platform/engine/bundles/BundleTestSupport.h"
#include "platform/engine/http/HttpClient.h"
#include "support/StudioServer.h"

namespace downloadstest {

// Stands in for the sticker table. Only SyncDatabase records anything; the other members give
// fixed answers, so a test cannot learn from them whether a sticker was stored.
class FakeStickers : public game::IOwnedStickersModel {
public:
    // Set to false to make the rebuild fail. The call is still counted and its arguments are still
    // kept.
    bool answer = true;
    int syncs = 0;
    game::InventoryObject available, glued;

    bool SyncDatabase(const game::InventoryObject& a, const game::InventoryObject& g) override {
        ++syncs;
        available = a;
        glued = g;
        return answer;
    }
    std::vector<game::OwnedStickerDAO> GetStickers(const std::vector<std::int32_t>&) override { return {}; }
    std::optional<game::OwnedStickerDAO> GetSticker(std::int32_t) override { return std::nullopt; }
    bool GlueSticker(std::int32_t) override { return true; }
    bool UnglueSticker(std::int32_t) override { return true; }
    bool IncrementStickerQuantity(const std::string&, std::int32_t) override { return true; }
    std::vector<game::OwnedStickerDAO> GetLocalDatabase() override { return {}; }
};

// Holds the outbox as a plain number that tests may set directly. Its calls do not fail, so a
// failing credit has to come from the server's side.
class FakeOutbox : public game::IPremiumPacksOutbox {
public:
    double balance = 0;
    base::Result<double> Balance() override { return balance; }
    base::Status Add(double amount, const std::string&) override {
        balance += amount;
        return {};
    }
    base::Status Take(double amount) override {
        balance -= amount;
        return {};
    }
};

// Keeps each popup's arguments instead of drawing it. The callback is stored, so a test can press
// the button whenever it likes, also after several frames.
class RecordingView : public game::IDownloadSceneGraphics {
public:
    struct Popup {
        std::int32_t retryTimeInMilliseconds;
        bool isClientError;
        std::function<void()> retryNow;
    };
    std::vector<Popup> popups;
    async::Task<void> ShowErrorPopup(std::int32_t retryTime, bool isClientError, std::function<void()> retryNow,
                                     async::CancellationToken) override {
        popups.push_back({retryTime, isClientError, std::move(retryNow)});
        // The task is complete on return, so a caller that awaits it is not held up by the view.
        return async::CompletedTask();
    }
};

// Builds a small bundle with one text asset: the name followed by that many dots. "page-1" with a
// size of 20000 gives a text of 20006 bytes.
inline contenttest::Bytes PageBytes(const std::string& name, int size = 0) {
    engine::BundleWriter writer(name);
    writer.AddAsset("note", "TextAsset", "note.txt",
                    contenttest::ToBytes(name + std::string(static_cast<std::size_t>(size), '.')));
    return writer.Finish();
}

// The server's content folder: the pages and the tests' catalogue, written before it starts.
struct ContentFolder {
    // The folder member is constructed before this body runs, although it is declared below, so
    // its path can be used here. A failing copy throws and the fixture is not built.
    explicit ContentFolder(const std::vector<std::string>& pages) {
        for (const auto& page : pages) bundletest::WriteFile(folder / "bundles" / page, PageBytes(page, 20000));
        std::filesystem::copy_file(testsupport::StudioServerOptions::DefaultContentDir() + "/catalogue.json",
                                   folder / "catalogue.json");
    }
    bundletest::TempFolder folder;
};

// The surroundings over an engine of the test's choice (headless, or the SDL window offscreen).
template <class Engine>
class DownloadsWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // Both addresses lead to the local server, so it is reached whichever of the two the build
        // configuration selects.
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(
            nlohmann::json{{"productionServerAddress", server.BaseUrl()}, {"developmentServerAddress", server.BaseUrl()}})));
        h.Step();
        player = server.SignUpAnonymous();
        // The fake sign-in carries the identity the server has just issued, so inventories a test
        // sets for player.uid belong to the user making the requests.
        auth->userId = player.uid;
        auth->token = player.idToken;
        kl::KLApp::Services().auth = auth;
        kl::KLApp::Services().login = login;
        dlc =
            std::make_shared<kl::DLCManager>(&kl::KLObjectSerializer::Instance(), std::make_shared<kl::DLCAnalytics>(analytics));
        kl::KLApp::Services().dlc = dlc;
        RegisterServices(pages);
    }
    // Runs before the members are destroyed, so the shared HTTP client is shut down while the
    // server it talks to is still there.
    void TearDown() override {
        kl::GameServices::Clear();
        engine::HttpClient::Shared().Shutdown();
    }

    // May be called again within a test to change the list of remote packs. The provider and the
    // server client are made anew, while the stickers, packs and outbox stay the same objects and
    // keep their state.
    void RegisterServices(const std::vector<std::string>& remote) {
        auto config = std::make_shared<game::RemoteBundlesConfig>();
        config->RemoteDlcs = remote;
        provider = std::make_shared<game::RemoteDLCProvider>(config);
        kl::GameServices::RegisterService<game::IRemoteDLCProvider>(provider);
        kl::GameServices::RegisterService<game::IGameServerClient>(std::make_shared<game::GameServerClient>(outbox));
        kl::GameServices::RegisterService<game::IOwnedStickersModel>(stickers);
        kl::GameServices::RegisterService<game::IOwnedPacksModel>(packs);
    }

    int MetadataFetchesOf(const std::string& page) {
        int n = 0;
        // The comparison adds 1 for an event about this page and 0 for one about another.
        for (const auto& e : analytics->Named("kl_dlc_metadata_download")) n += e.Text("dlc_name") == page;
        return n;
    }

    Engine h;
    // Members are initialised in the order they are declared: the page names, then the folder
    // written from them, then the server that is given the folder's path. Changing this order
    // would use a member before it exists.
    const std::vector<std::string> pages = {"page-1", "page-2", "page-3"};
    ContentFolder content{pages};
    testsupport::StudioServer server{{.contentDir = content.folder.path().string()}};
    testsupport::IdentityUser player;
    std::shared_ptr<contenttest::FakeAuth> auth = std::make_shared<contenttest::FakeAuth>();
    std::shared_ptr<contenttest::FakeLogin> login = std::make_shared<contenttest::FakeLogin>();
    std::shared_ptr<contenttest::RecordingAnalytics> analytics = std::make_shared<contenttest::RecordingAnalytics>();
    std::shared_ptr<kl::DLCManager> dlc;
    std::shared_ptr<game::RemoteDLCProvider> provider;
    std::shared_ptr<FakeStickers> stickers = std::make_shared<FakeStickers>();
    std::shared_ptr<game::OwnedPacksModel> packs = std::make_shared<game::OwnedPacksModel>();
    std::shared_ptr<FakeOutbox> outbox = std::make_shared<FakeOutbox>();
    engine::LogCapture log;
};

using DownloadsFixture = DownloadsWorld<engine::testing::HeadlessEngine>;

}  // namespace downloadstest
