#pragma once
// The game's database component: "GameDB.db" in the persistent data folder, with the sticker
// table as its only table. It opens when it wakes and closes when its object is destroyed.

#include "data/KLDatabase.h"
#include "game/inventory/IGameDatabase.h"

namespace game {

class GameDatabase : public kl::KLDatabase, public IGameDatabase {
public:
    static constexpr const char* DATABASE_NAME = "GameDB";

    std::string DatabaseName() const override { return DATABASE_NAME; }

    bool ClearAlbum() override;
    std::vector<OwnedStickerDAO> GetOwnedStickers() override;
    bool InsertSticker(const OwnedStickerDAO& row) override;
    bool InsertStickers(const std::vector<OwnedStickerDAO>& rows) override;
    bool WriteQuery(std::string_view sql, const std::vector<kl::SqlValue>& values, std::string_view errorFormat,
                    const std::string& errorSubject) override;
    std::vector<OwnedStickerDAO> ReadQuery(std::string_view sql, const std::vector<kl::SqlValue>& values,
                                           std::string_view errorFormat, const std::string& errorSubject) override;
    bool ReplaceAlbum(const std::vector<OwnedStickerDAO>& rows) override;

protected:
    void CreateDB() override;
};

}  // namespace game
