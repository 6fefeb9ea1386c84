#pragma once
// The sticker model over the game's database.

#include <string_view>

#include "game/inventory/IGameDatabase.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "platform/engine/Ref.h"

namespace game {

class OwnedStickersModel : public IOwnedStickersModel {
public:
    // {0}: the sticker id (the query text for the first); {1}: the database's message.
    static constexpr std::string_view GENERIC_FIND_STICKER_ERROR = "Failed query: {0}, with error: {1}";
    static constexpr std::string_view FIND_STICKER_ERROR = "Failed to select sticker: {0}, with error: {1}";
    static constexpr std::string_view GLUE_STICKER_ERROR = "Failed to glue sticker: {0}, with error: {1}";
    static constexpr std::string_view UNGLUE_STICKER_ERROR = "Failed to unglue sticker: {0}, with error: {1}";
    static constexpr std::string_view INSERT_STICKER_ERROR = "Failed to insert sticker: {0}, with error: {1}";
    static constexpr std::string_view INCREMENT_AVAILABLE_QUANTITY_ERROR =
        "Failed to increment quantity for sticker: {0}, with error: {1}";

    // Ids per look-up statement: far below SQLite's bound-parameter limit.
    static constexpr std::size_t MAX_IDS_PER_QUERY = 500;

    // The database is a component of the first scene's "Database" object; once it is destroyed
    // (a restart) every call logs and answers false or nothing.
    explicit OwnedStickersModel(IGameDatabase* localDatabase);

    bool SyncDatabase(const InventoryObject& available, const InventoryObject& glued) override;
    std::vector<OwnedStickerDAO> GetStickers(const std::vector<std::int32_t>& ids) override;
    std::optional<OwnedStickerDAO> GetSticker(std::int32_t id) override;
    bool GlueSticker(std::int32_t id) override;
    bool UnglueSticker(std::int32_t id) override;
    bool IncrementStickerQuantity(const std::string& id, std::int32_t quantity) override;
    std::vector<OwnedStickerDAO> GetLocalDatabase() override;

private:
    IGameDatabase* Database();

    engine::Ref<IGameDatabase> localDatabase_;
};

}  // namespace game
