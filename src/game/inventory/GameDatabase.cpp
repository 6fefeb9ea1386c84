/*
 * Carries out the sticker table's reads and writes through the store of the base database class.
 * The query and rebuild methods catch standard exceptions here, log them and turn them into false
 * or an empty list. Writes run inside a transaction, while reads go straight to the store.
 */
#include "game/inventory/GameDatabase.h"

#include "frame/Extensions.h"

namespace game {

void GameDatabase::CreateDB() { CreateTable<OwnedStickerDAO>(); }

bool GameDatabase::ClearAlbum() { return ClearTable<OwnedStickerDAO>(); }

std::vector<OwnedStickerDAO> GameDatabase::GetOwnedStickers() {
    try {
        return GetTable<OwnedStickerDAO>();
    } catch (const std::exception& e) {
        kl::Extensions::LogError(*this, "Failed to read the sticker table, with error: {0}", e.what());
        // An empty list can therefore mean an empty table or a failed read; only the log tells
        // them apart.
        return {};
    }
}

bool GameDatabase::InsertSticker(const OwnedStickerDAO& row) { return InsertData(row); }

bool GameDatabase::InsertStickers(const std::vector<OwnedStickerDAO>& rows) { return InsertData(rows); }

bool GameDatabase::WriteQuery(std::string_view sql, const std::vector<kl::SqlValue>& values, std::string_view errorFormat,
                              const std::string& errorSubject) {
    try {
        // The callback runs before InTransaction returns, so capturing the arguments by reference
        // is enough. An exception from Execute must leave the callback for the transaction to be
        // undone.
        Store().InTransaction([&](kl::SqliteConnection& connection) { connection.Execute(sql, values); });
        return true;
    } catch (const std::exception& e) {
        kl::Extensions::LogError(*this, errorFormat, errorSubject, e.what());
        return false;
    }
}

std::vector<OwnedStickerDAO> GameDatabase::ReadQuery(std::string_view sql, const std::vector<kl::SqlValue>& values,
                                                     std::string_view errorFormat, const std::string& errorSubject) {
    try {
        return Store().Query<OwnedStickerDAO>(sql, values);
    } catch (const std::exception& e) {
        kl::Extensions::LogError(*this, errorFormat, errorSubject, e.what());
        return {};
    }
}

bool GameDatabase::ReplaceAlbum(const std::vector<OwnedStickerDAO>& rows) {
    // The three statements depend only on the record type, so they are built once and shared by
    // later calls.
    static const std::string create = kl::KLCreateTableSql<OwnedStickerDAO>();
    static const std::string clear = "DELETE FROM " + kl::KLQuotedTable<OwnedStickerDAO>();
    static const std::string insert = kl::KLInsertOrReplaceSql<OwnedStickerDAO>();
    try {
        Store().InTransaction([&](kl::SqliteConnection& connection) {
            // The table is created first so that the delete and the inserts have something to work
            // on. All steps share one transaction, so a failing row also undoes the delete.
            connection.ExecuteScript(create);
            connection.Execute(clear);
            kl::SqliteStatement statement = connection.Prepare(insert);
            for (const OwnedStickerDAO& row : rows) {
                kl::KLBindRecord(statement, row);
                statement.Step();
                // A stepped statement must be reset before new values can be bound to it for the
                // next row.
                statement.Reset();
            }
        });
        return true;
    } catch (const std::exception& e) {
        kl::Extensions::LogError(*this, "Failed to rebuild the sticker table, with error: {0}", e.what());
        return false;
    }
}

}  // namespace game
