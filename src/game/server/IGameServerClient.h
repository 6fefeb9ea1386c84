#pragma once
// The game's client of the server's inventory API. Every call builds its identity headers
// afresh, completes on the main thread with the parsed answer, or fails with:
//   HttpRequestException    no 2xx answer (status, 0 without an answer)
//   InventoryParseException the answer lacks the shape the call needs
//   std::runtime_error      no identity token (nothing was sent), or a transport error that
//                           still carried a 2xx status
// Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "game/server/InventoryObject.h"
#include "platform/async/Event.h"
#include "platform/async/Task.h"

namespace game {

// The number of premium packs the server has just credited.
using PremiumPacksSyncedEvent = async::Event<std::int32_t>;

class IGameServerClient {
public:
    virtual ~IGameServerClient() = default;

    // [0] available stickers, [1] glued stickers, [2] owned packs (at least three, checked).
    virtual async::Task<std::vector<InventoryObject>> DownloadFullDatabase() = 0;
    virtual async::Task<void> GlueSticker(std::int32_t stickerId) = 0;
    virtual async::Task<std::vector<InventoryItem>> OpenFreePack() = 0;
    virtual async::Task<std::vector<InventoryItem>> OpenPack(std::string packId) = 0;
    virtual async::Task<FreePack> FreePacks() = 0;
    // Credits the wallet's outbox "UnsyncedPremiumPacks" on the server, then takes what was
    // sent out of the outbox. A call while one runs joins it (same outcome), it does not report
    // success early.
    virtual async::Task<void> SyncPremiumPacksWithServer() = 0;
    virtual PremiumPacksSyncedEvent& PremiumPacksSynced() = 0;
};

}  // namespace game
