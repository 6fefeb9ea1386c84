#pragma once
// The game's own database ("GameDB.db"): the sticker table. Failures are logged on behalf of the
// component and answered with false or an empty list; nothing is thrown to the caller. Every
// value travels as a bound parameter.

#include <string>
#include <string_view>
#include <vector>

#include "data/SqliteConnection.h"
#include "game/inventory/OwnedStickerDAO.h"

namespace game {

class IGameDatabase {
public:
    virtual ~IGameDatabase() = default;

    virtual bool ClearAlbum() = 0;
    virtual std::vector<OwnedStickerDAO> GetOwnedStickers() = 0;
    virtual bool InsertSticker(const OwnedStickerDAO& row) = 0;
    // One transaction: insert or replace each row in order.
    virtual bool InsertStickers(const std::vector<OwnedStickerDAO>& rows) = 0;
    // One transaction around the statement. A failure logs errorFormat with {0} = errorSubject
    // and {1} = the database's message, rolls back and answers false.
    virtual bool WriteQuery(std::string_view sql, const std::vector<kl::SqlValue>& values, std::string_view errorFormat,
                            const std::string& errorSubject) = 0;
    // Outside any transaction; a failure is logged the same way and answers an empty list.
    virtual std::vector<OwnedStickerDAO> ReadQuery(std::string_view sql, const std::vector<kl::SqlValue>& values,
                                                   std::string_view errorFormat, const std::string& errorSubject) = 0;
    // The whole table replaced by rows in one transaction: on any failure the old rows stay.
    virtual bool ReplaceAlbum(const std::vector<OwnedStickerDAO>& rows) = 0;
};

}  // namespace game
