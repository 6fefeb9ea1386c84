// The game as a player plays it, in the 540x960 window drawn offscreen, against the local studio
// server with the played game's content: the guest sign-in and the download scene, the home
// screen with its free pack, a pack opened and its cards, the album with its pages, a sticker
// dragged into its slot (one glue the server refuses, undone; then one it confirms), the
// server's inventory and "GameDB" agreeing, and back home. Mouse events go through SDL's own
// queue; frames are stepped with a fake clock.
//
// SCREENSHOT_DIR keeps the screenshots (scripts/screenshots writes the README's into docs/).

#if HAVE_SDL_BACKEND
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "accounts/IAuthProvider.h"
#include "app/GameScenes.h"
#include "content/ContentTestSupport.h"
#include "frame/BuildConfig.h"
#include "frame/GameServices.h"
#include "game/album/AlbumGraphics.h"
#include "game/album/DraggableStickerBehaviour.h"
#include "game/album/SlotBehaviour.h"
#include "game/home/ClickablePackGraphics.h"
#include "game/home/HomeGraphics.h"
#include "game/home/PackAreaGraphics.h"
#include "game/hud/HudController.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "game/server/IGameServerClient.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "game/stickers/StickerCards.h"
#include "game/stickers/StickerDataAsset.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/sdk/automation/AutomationTag.h"
#include "support/StudioServer.h"
#include "support/sdl/SdlTestEngine.h"

namespace {

using Pixel = engine::SdlBackend::Pixel;
using sdk::automation::AutomationTag;

std::string PlayedContent() { return (std::filesystem::path(STUDIO_SERVER_PATH).parent_path() / "studio-content").string(); }

bool Loaded(const char* scene) { return engine::SceneManager::GetSceneByName(scene).isLoaded(); }

bool PackGreen(Pixel p) { return p.g > 110 && p.g > p.r + 40 && p.g > p.b + 40; }
bool Light(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }
// Close to the frame colour of the card's rarity.
bool Near(Pixel p, engine::Color c) {
    auto close = [](std::uint8_t v, float want) { return std::abs(static_cast<int>(v) - static_cast<int>(want * 255)) < 40; };
    return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
}

class PlayedRoad : public ::testing::Test {
protected:
    PlayedRoad() : server({.contentDir = PlayedContent()}) {}

    void SetUp() override {
        kl::BuildConfig::SetServerAddressOverride(server.BaseUrl());
        app::RegisterGameScenes();
    }
    void TearDown() override {
        kl::KLApp::Shutdown();
        kl::BuildConfig::ClearServerAddressOverride();
        engine::HttpClient::Shared().Shutdown();
    }

    bool Pump(const std::function<bool()>& done, int frames = 600, double dt = 1.0 / 30) {
        return contenttest::PumpFrames([this](double frameDt) { t.Step(1, frameDt); }, done, frames, dt);
    }
    // A few frames for animations to settle, still letting transfers end.
    void Settle(double seconds) {
        const int frames = static_cast<int>(seconds * 30);
        Pump([] { return false; }, frames);
    }

    engine::Vector2 At(const engine::GameObject* go) { return engine::testing::ScreenPointOf(go); }
    engine::Vector2 At(const engine::Component* c) { return engine::testing::ScreenPointOf(c); }
    void Click(const engine::Component* c) { Click(c ? c->gameObject() : nullptr); }
    void Click(const engine::GameObject* go) {
        ASSERT_NE(go, nullptr);
        const engine::Vector2 p = At(go);
        t.Click(p.x, p.y);
    }
    void Drag(engine::Vector2 from, engine::Vector2 to) {
        t.PushMouse(SDL_MOUSEBUTTONDOWN, from.x, from.y);
        t.Step();
        constexpr int MOVES = 12;
        for (int i = 1; i <= MOVES; ++i) {
            const float k = static_cast<float>(i) / MOVES;
            t.PushMouse(SDL_MOUSEMOTION, from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k);
            t.Step();
        }
        t.PushMouse(SDL_MOUSEBUTTONUP, to.x, to.y);
        t.Step();
    }

    void Keep(const char* name) {
        if (const char* dir = std::getenv("SCREENSHOT_DIR")) t.sdl().SaveScreenshot(std::string(dir) + "/" + name + ".png");
    }
    // Pixels of a box (screen pixels, lower-left origin) that pass the test.
    int Count(engine::Vector2 centre, int halfWidth, int halfHeight, const std::function<bool(Pixel)>& test) {
        int n = 0;
        const int cx = static_cast<int>(centre.x), cy = static_cast<int>(centre.y);
        for (int y = std::max(0, cy - halfHeight); y <= std::min(959, cy + halfHeight); ++y) {
            for (int x = std::max(0, cx - halfWidth); x <= std::min(539, cx + halfWidth); ++x)
                n += test(t.sdl().PixelAt(x, y)) ? 1 : 0;
        }
        return n;
    }
    // Distinct colours in a box, counted coarsely (every 4th pixel): one colour gives 1.
    int Colours(engine::Vector2 centre, int halfWidth, int halfHeight) {
        std::set<int> seen;
        const int cx = static_cast<int>(centre.x), cy = static_cast<int>(centre.y);
        for (int y = std::max(0, cy - halfHeight); y <= std::min(959, cy + halfHeight); y += 4) {
            for (int x = std::max(0, cx - halfWidth); x <= std::min(539, cx + halfWidth); x += 4) {
                Pixel p = t.sdl().PixelAt(x, y);
                seen.insert((p.r / 32) * 64 + (p.g / 32) * 8 + p.b / 32);
            }
        }
        return static_cast<int>(seen.size());
    }
    int Colours() { return Colours({270, 480}, 270, 480); }
    // A card on screen: its picture's art (not one colour) and its rarity's frame around it.
    void ExpectCard(const game::ExpansiveStickerBehaviour* card, const char* where) {
        ASSERT_TRUE(card->sticker);
        const engine::Vector2 centre = At(card);
        EXPECT_GT(Count(centre, 50, 50, Light), 500) << where << ": card " << card->sticker->Id << " shows its picture window";
        EXPECT_GE(Colours(centre + engine::Vector2{0, 10}, 30, 30), 6)
            << where << ": card " << card->sticker->Id << " shows its art";
        const engine::Color frame = game::StickerCards::RarityColor(card->sticker->RarityLevel);
        EXPECT_GT(Count(centre, 60, 85, [&](Pixel p) { return Near(p, frame); }), 2000)
            << where << ": card " << card->sticker->Id << " has its rarity's frame";
    }

    // The server's inventory as the game's client reads it: [0] available, [1] glued.
    std::vector<game::InventoryObject> ServerInventory() {
        auto server = kl::GameServices::GetService<game::IGameServerClient>();
        auto download = server->DownloadFullDatabase();
        EXPECT_TRUE(Pump([&] { return download.IsCompleted(); }));
        return download.Result();
    }

    testsupport::StudioServer server;
    sdltest::SdlTestEngine t;
    engine::LogCapture log;
};

TEST_F(PlayedRoad, SignInOpenAPackGlueAStickerAndComeBackHome) {
    // A first launch signs in a guest and brings the album's pages down in the download scene.
    engine::SceneManager::LoadScene(0);
    ASSERT_TRUE(Pump([] { return Loaded("Downloads"); }, 3000));
    ASSERT_NE(kl::KLApp::Auth(), nullptr);
    EXPECT_TRUE(kl::KLApp::Auth()->IsAnonymous());
    ASSERT_TRUE(Pump([] { return Loaded("HudScene") && Loaded("HomeScene") && !Loaded("Downloads"); }, 6000));

    // The development build's debug overlay goes when DEBUG is held.
    engine::GameObject* debug = engine::GameObject::Find("DebugButton");
    if (debug != nullptr) {
        const engine::Vector2 p = At(debug);
        t.PushMouse(SDL_MOUSEBUTTONDOWN, p.x, p.y);
        Settle(2.5);
        t.PushMouse(SDL_MOUSEBUTTONUP, p.x, p.y);
        t.Step();
    }

    // Home: the free pack the server states lies on the table.
    auto* home = engine::FindObjectOfType<game::HomeGraphics>();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(Pump([&] { return home->Packs().size() == 1; }));
    Settle(0.5);
    Keep("home");
    game::ClickablePackGraphics* pack = home->Packs().front();
    EXPECT_TRUE(pack->IsFree());
    EXPECT_GT(Count(At(pack), 40, 60, PackGreen), 2000) << "the free pack is drawn where it lies";
    EXPECT_GT(Colours(), 12);

    // Open it: the area shows the received stickers on their cards.
    Click(pack);
    auto* area = engine::FindObjectOfType<game::PackAreaGraphics>();
    ASSERT_TRUE(Pump([&] { return area->phase() == game::PackAreaGraphics::Phase::Opened; }, 600));
    Settle(0.5);
    Keep("pack-opened");
    std::vector<game::ExpansiveStickerBehaviour*> cards = area->ShownCards();
    ASSERT_FALSE(cards.empty());
    for (game::ExpansiveStickerBehaviour* card : cards) ExpectCard(card, "pack");
    auto stickers = kl::GameServices::GetService<game::IOwnedStickersModel>();
    const std::int32_t received = cards.front()->sticker->Id;
    ASSERT_TRUE(stickers->GetSticker(received));

    Click(area->gameObject()->transform()->Find("CloseButton")->gameObject());
    ASSERT_TRUE(Pump([&] { return area->IsIdle(); }));
    EXPECT_TRUE(home->Packs().empty());

    // The album, at the received sticker's page.
    auto* hud = engine::FindObjectOfType<game::HudController>();
    Click(engine::GameObject::Find("AlbumButton"));
    ASSERT_TRUE(Pump([] { return Loaded("AlbumScene") && !Loaded("HomeScene"); }));
    const std::string draggableTag = "DraggableSticker_" + std::to_string(received);
    const std::string slotTag = "EmptyStickerSlot_" + std::to_string(received);
    for (int page = 0; page < 4 && !AutomationTag::FindUnique(draggableTag); ++page) {
        ASSERT_TRUE(Pump([&] { return engine::FindObjectOfType<game::AlbumGraphics>() != nullptr; }));
        Settle(0.5);
        if (AutomationTag::FindUnique(draggableTag) && AutomationTag::FindUnique(slotTag)) {
            const engine::Vector2 slot = At(AutomationTag::FindUnique(slotTag));
            if (slot.x > 0 && slot.x < 540) break;
        }
        Click(engine::GameObject::Find("NextPage"));
        Settle(0.6);
    }
    engine::GameObject* draggable = AutomationTag::FindUnique(draggableTag);
    ASSERT_NE(draggable, nullptr);
    engine::GameObject* slotObject = AutomationTag::FindUnique(slotTag);
    ASSERT_NE(slotObject, nullptr);
    auto* slot = slotObject->GetComponent<game::SlotBehaviour>();

    // The server refuses the first glue: the card goes, the sticker is back in the tray.
    server.AddFault({.pathPrefix = "/lumbra/v1/inventories/owned/items", .method = "POST", .count = 1, .status = 500});
    const game::OwnedStickerDAO before = *stickers->GetSticker(received);
    Keep("album-tray");
    Drag(At(draggable), At(slotObject));
    EXPECT_TRUE(slot->IsGlued()) << "glued locally at the drop";
    ASSERT_TRUE(Pump([&] { return !slot->IsGlued(); }));
    Settle(0.3);
    EXPECT_EQ(*stickers->GetSticker(received), before);
    EXPECT_FALSE(slot->instantiatedExpansiveSticker);
    draggable = AutomationTag::FindUnique(draggableTag);
    ASSERT_NE(draggable, nullptr) << "the sticker lies in the tray again";

    // The second glue is confirmed; the server and "GameDB" agree.
    Drag(At(draggable), At(slotObject));
    ASSERT_TRUE(Pump([&] { return log.Contains("glued_sticker_id"); }));
    Settle(0.5);
    Keep("album");
    ASSERT_TRUE(slot->instantiatedExpansiveSticker);
    ExpectCard(slot->instantiatedExpansiveSticker.get(), "slot");
    EXPECT_GT(Colours(), 12);
    EXPECT_TRUE(stickers->GetSticker(received)->Glued);
    const std::vector<game::InventoryObject> inventory = ServerInventory();
    std::map<std::int32_t, std::pair<std::int32_t, bool>> serverRows;
    for (const auto& item : inventory[0].Items) serverRows[std::stoi(item.Id)].first = item.Quantity;
    for (const auto& item : inventory[1].Items) serverRows[std::stoi(item.Id)].second = true;
    std::map<std::int32_t, std::pair<std::int32_t, bool>> localRows;
    for (const game::OwnedStickerDAO& row : stickers->GetLocalDatabase()) localRows[row.Id] = {row.AvailableQuantity, row.Glued};
    EXPECT_EQ(localRows, serverRows);

    // Back home: no pack, the menus and the countdown to the next free pack.
    (void)hud;
    Click(engine::GameObject::Find("HomeButton"));
    ASSERT_TRUE(Pump([] { return Loaded("HomeScene") && !Loaded("AlbumScene"); }));
    home = engine::FindObjectOfType<game::HomeGraphics>();
    ASSERT_TRUE(Pump([&] { return home->IsCountingDown(); }));
    EXPECT_TRUE(home->Packs().empty());
    EXPECT_TRUE(home->panelFreePackage->activeInHierarchy());
    Settle(1.5);
    Keep("home-empty");
    EXPECT_FALSE(log.Contains("use-after-free"));
}

}  // namespace
#endif
