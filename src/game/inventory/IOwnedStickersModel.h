#pragma once
// The local copy of the player's stickers, over the game's database. Rebuilt from the server on
// every pass through the download scene, then changed locally as packs open and stickers are
// glued or a glue is reverted. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/inventory/OwnedStickerDAO.h"
#include "game/server/InventoryObject.h"

namespace game {

class IOwnedStickersModel {
public:
    virtual ~IOwnedStickersModel() = default;

    // Replaces the table with the server's inventory (available, glued). Every id is read
    // first; a bad id or a failed write answers false and leaves the old table as it was.
    virtual bool SyncDatabase(const InventoryObject& available, const InventoryObject& glued) = 0;
    // The rows of these ids (database order); an empty list without a query.
    virtual std::vector<OwnedStickerDAO> GetStickers(const std::vector<std::int32_t>& ids) = 0;
    virtual std::optional<OwnedStickerDAO> GetSticker(std::int32_t id) = 0;
    // Glued, one copy fewer (never below 0). True also when no row matched.
    virtual bool GlueSticker(std::int32_t id) = 0;
    // Not glued, one copy more.
    virtual bool UnglueSticker(std::int32_t id) = 0;
    // Adds exactly ONE copy, whatever quantity says: one call stands for one received copy, so
    // callers split an item of quantity n into n calls.
    virtual bool IncrementStickerQuantity(const std::string& id, std::int32_t quantity) = 0;
    virtual std::vector<OwnedStickerDAO> GetLocalDatabase() = 0;
};

}  // namespace game
