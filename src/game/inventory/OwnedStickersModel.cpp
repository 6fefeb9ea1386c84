/*
 * Translates sticker operations into parameterized SQL and passes them to the game database,
 * keeping no rows of its own. A sync merges the server's two lists into one row list and swaps the
 * whole table, while later changes update single rows in place. Ids that arrive as text are parsed
 * before the database is touched. Each operation fetches the database pointer anew and gives a
 * failure or empty answer when it is gone.
 */
#include "game/inventory/OwnedStickersModel.h"

#include <algorithm>

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/TryParseWithDefault.h"

namespace game {
namespace {

const std::string& Table() {
    static const std::string table = kl::KLQuotedTable<OwnedStickerDAO>();
    return table;
}

// The bound id is ?1, so callers pass exactly one value.
const std::string& SelectById() {
    static const std::string sql = kl::KLSelectAllSql<OwnedStickerDAO>() + " WHERE \"Id\" = ?1";
    return sql;
}

// Empty when the text does not parse, which callers treat as a failure and not as id 0.
std::optional<std::int32_t> ParseStickerId(const std::string& text) { return kl::TryParseWithDefault::Parse<std::int32_t>(text); }

}  // namespace

OwnedStickersModel::OwnedStickersModel(IGameDatabase* localDatabase) : localDatabase_(localDatabase) {
    if (!localDatabase_) throw kl::ArgumentNullException("localDatabase");
}

// Callers must test the result for null on every use, since the database may go away after
// construction.
IGameDatabase* OwnedStickersModel::Database() {
    IGameDatabase* database = localDatabase_.get();
    if (database == nullptr) kl::Extensions::LogError(*this, "The game database is gone; nothing is read or written");
    return database;
}

// Merges both lists by id. With 12 (two copies) and 15 (one) available, and 12 and 20 glued, the
// rows are 12 with 2 copies and glued, 15 with 1 and not glued, and 20 with 0 and glued.
bool OwnedStickersModel::SyncDatabase(const InventoryObject& available, const InventoryObject& glued) {
    // Every id is read before anything is written, so a bad answer leaves the old table.
    std::vector<OwnedStickerDAO> rows;
    rows.reserve(available.Items.size() + glued.Items.size());
    // Marks the glued entries already merged into an available row, so the second loop adds only
    // the rest.
    std::vector<bool> gluedUsed(glued.Items.size(), false);
    for (const InventoryItem& item : available.Items) {
        std::optional<std::int32_t> id = ParseStickerId(item.Id);
        if (!id) {
            kl::Extensions::LogError(*this, "Sticker id is not a decimal number: '{0}'; the table is kept", item.Id);
            return false;
        }
        bool isGlued = false;
        for (std::size_t g = 0; g < glued.Items.size(); ++g) {
            // Ids are compared as text, before parsing, so the two lists must spell an id the same
            // way to be merged.
            if (!gluedUsed[g] && glued.Items[g].Id == item.Id) {
                gluedUsed[g] = true;
                isGlued = true;
                break;
            }
        }
        rows.push_back({*id, item.Quantity, isGlued});
    }
    for (std::size_t g = 0; g < glued.Items.size(); ++g) {
        if (gluedUsed[g]) continue;
        std::optional<std::int32_t> id = ParseStickerId(glued.Items[g].Id);
        if (!id) {
            kl::Extensions::LogError(*this, "Sticker id is not a decimal number: '{0}'; the table is kept", glued.Items[g].Id);
            return false;
        }
        // Glued without a spare copy: the quantity is 0, since the glued one is not counted as
        // available.
        rows.push_back({*id, 0, true});
    }
    IGameDatabase* database = Database();
    return database != nullptr && database->ReplaceAlbum(rows);
}

std::vector<OwnedStickerDAO> OwnedStickersModel::GetStickers(const std::vector<std::int32_t>& ids) {
    std::vector<OwnedStickerDAO> found;
    if (ids.empty()) return found;
    IGameDatabase* database = Database();
    if (database == nullptr) return found;
    // Long lists are split so that no statement binds more than MAX_IDS_PER_QUERY values; the
    // results are joined in chunk order.
    for (std::size_t start = 0; start < ids.size(); start += MAX_IDS_PER_QUERY) {
        const std::size_t end = std::min(ids.size(), start + MAX_IDS_PER_QUERY);
        std::string sql = kl::KLSelectAllSql<OwnedStickerDAO>() + " WHERE \"Id\" IN (";
        std::vector<kl::SqlValue> values;
        for (std::size_t i = start; i < end; ++i) {
            if (i > start) sql += ", ";
            sql += '?';
            // Placeholder numbers restart at ?1 in each chunk, matching the positions in the fresh
            // values list. Three ids give "IN (?1, ?2, ?3)".
            sql += std::to_string(i - start + 1);
            values.emplace_back(static_cast<std::int64_t>(ids[i]));
        }
        sql += ')';
        // A chunk that fails is logged with its SQL text and adds no rows; the remaining chunks
        // are still read.
        std::vector<OwnedStickerDAO> rows = database->ReadQuery(sql, values, GENERIC_FIND_STICKER_ERROR, sql);
        found.insert(found.end(), rows.begin(), rows.end());
    }
    return found;
}

std::optional<OwnedStickerDAO> OwnedStickersModel::GetSticker(std::int32_t id) {
    IGameDatabase* database = Database();
    if (database == nullptr) return std::nullopt;
    std::vector<OwnedStickerDAO> rows =
        database->ReadQuery(SelectById(), {static_cast<std::int64_t>(id)}, FIND_STICKER_ERROR, std::to_string(id));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// The flag and the count change in one statement, so they cannot get out of step. A row with 2
// copies becomes glued with 1; a row with 0 stays as it is, and the answer is still true.
bool OwnedStickersModel::GlueSticker(std::int32_t id) {
    // A glue uses one spare copy: a row without one is left alone, so the count never goes below 0.
    static const std::string sql = "UPDATE " + Table() +
                                   " SET \"Glued\" = 1, \"AvailableQuantity\" = \"AvailableQuantity\" - 1"
                                   " WHERE \"Id\" = ?1 AND \"AvailableQuantity\" > 0";
    IGameDatabase* database = Database();
    return database != nullptr &&
           database->WriteQuery(sql, {static_cast<std::int64_t>(id)}, GLUE_STICKER_ERROR, std::to_string(id));
}

// Reverses a glue by returning the copy to the spare ones: glued with 1 becomes not glued with 2.
bool OwnedStickersModel::UnglueSticker(std::int32_t id) {
    static const std::string sql =
        "UPDATE " + Table() + " SET \"Glued\" = 0, \"AvailableQuantity\" = \"AvailableQuantity\" + 1 WHERE \"Id\" = ?1";
    IGameDatabase* database = Database();
    return database != nullptr &&
           database->WriteQuery(sql, {static_cast<std::int64_t>(id)}, UNGLUE_STICKER_ERROR, std::to_string(id));
}

// Looks the row up first, then either inserts it or raises its count.
bool OwnedStickersModel::IncrementStickerQuantity(const std::string& id, std::int32_t /*quantity: one call, one copy*/) {
    std::optional<std::int32_t> parsed = ParseStickerId(id);
    if (!parsed) {
        kl::Extensions::LogError(*this, INSERT_STICKER_ERROR, id, "not a decimal sticker id");
        return false;
    }
    IGameDatabase* database = Database();
    if (database == nullptr) return false;
    const std::vector<kl::SqlValue> key{static_cast<std::int64_t>(*parsed)};
    std::vector<OwnedStickerDAO> rows = database->ReadQuery(SelectById(), key, FIND_STICKER_ERROR, id);
    if (rows.empty()) {
        // The first copy of a sticker creates its row with quantity 1 and not glued.
        static const std::string insert =
            "INSERT INTO " + Table() + " (\"Id\", \"AvailableQuantity\", \"Glued\") VALUES (?1, 1, 0)";
        return database->WriteQuery(insert, key, INSERT_STICKER_ERROR, id);
    }
    // Glued is left out of the update, so another copy of a glued sticker only becomes a spare.
    static const std::string update =
        "UPDATE " + Table() + " SET \"AvailableQuantity\" = \"AvailableQuantity\" + 1 WHERE \"Id\" = ?1";
    return database->WriteQuery(update, key, INCREMENT_AVAILABLE_QUANTITY_ERROR, id);
}

std::vector<OwnedStickerDAO> OwnedStickersModel::GetLocalDatabase() {
    IGameDatabase* database = Database();
    return database != nullptr ? database->GetOwnedStickers() : std::vector<OwnedStickerDAO>{};
}

}  // namespace game
