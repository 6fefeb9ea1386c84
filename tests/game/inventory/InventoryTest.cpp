// The local inventory: the sticker table over the real "GameDB" file, the pack counts, and the
// game's migration and save descriptions.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/KLPlayerPrefs.h"
#include "game/NotImplementedException.h"
#include "game/inventory/DataMigrationMethods.h"
#include "game/inventory/GameDatabase.h"
#include "game/inventory/GameSaveInformation.h"
#include "game/inventory/OwnedPacksModel.h"
#include "game/inventory/OwnedStickersModel.h"
#include "game/server/Credits.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace {

using game::InventoryItem;
using game::InventoryObject;
using game::OwnedStickerDAO;
using Rows = std::vector<OwnedStickerDAO>;

InventoryObject Inventory(std::vector<InventoryItem> items) { return InventoryObject{"", std::move(items)}; }

// Rows are compared as whole vectors, where order counts. Ids are unique in the table, so sorting
// by Id gives one definite order.
Rows Sorted(Rows rows) {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
    return rows;
}

class StickerTable : public ::testing::Test {
protected:
    // The order of these members matters: the engine must exist before the database component is
    // created, and the model is built on that component. The raw pointer owns nothing, as the
    // component belongs to its game object.
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    game::GameDatabase* db = engine::GameObject::Create("Database")->AddComponent<game::GameDatabase>();
    game::OwnedStickersModel model{db};

    Rows Table() { return Sorted(model.GetLocalDatabase()); }
    // This goes past the model straight to the connection, which lets a test damage the table or
    // plant a trigger behind the model's back.
    void Exec(const std::string& sql) { db->Store().Connection().ExecuteScript(sql); }
};

TEST_F(StickerTable, LivesInGameDbFile) {
    EXPECT_EQ(db->DBPath(), (h.dataFolder() / "GameDB.db").string());
    // The model has written nothing yet, so creating the component is enough to create the file.
    EXPECT_TRUE(std::filesystem::exists(db->DBPath()));
}

TEST_F(StickerTable, SyncBuildsRowsFromAvailableAndGlued) {
    struct Case {
        const char* name;
        std::vector<InventoryItem> available;
        std::vector<InventoryItem> glued;
        Rows expected;
    };
    // The glued list sets the flag and does not reduce the count: sticker 5 keeps its 2 copies,
    // while 9, glued without spares, gets a row with 0. In the last case the glued 7 is used up by
    // the first entry, so the second stays unglued, and as the later row it wins with 2 copies.
    const Case cases[] = {
        {"spare copies of a glued sticker", {{"5", 2}}, {{"5", 1}, {"9", 1}}, {{5, 2, true}, {9, 0, true}}},
        {"empty inventory", {}, {}, {}},
        {"available only", {{"1", 1}, {"12", 3}}, {}, {{1, 1, false}, {12, 3, false}}},
        {"a repeated id: the later row wins", {{"4", 1}, {"4", 2}}, {}, {{4, 2, false}}},
        {"one glued entry matches one available entry", {{"7", 1}, {"7", 2}}, {{"7", 1}}, {{7, 2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sticker 99 is stored before each case. A rebuild that failed to clear the table would
        // leave it behind, which also gives the empty inventory something to remove.
        ASSERT_TRUE(model.SyncDatabase(Inventory({{"99", 1}}), Inventory({})));
        EXPECT_TRUE(model.SyncDatabase(Inventory(c.available), Inventory(c.glued)));
        EXPECT_EQ(Table(), Sorted(c.expected));
    }
}

TEST_F(StickerTable, FailedRebuildKeepsTheOldTable) {
    ASSERT_TRUE(model.SyncDatabase(Inventory({{"1", 2}}), Inventory({{"3", 1}})));
    const Rows before = Table();

    // The id x7 is not a number and spoils the whole rebuild. Sticker 2 is valid but must not be
    // stored either.
    EXPECT_FALSE(model.SyncDatabase(Inventory({{"2", 1}, {"x7", 1}}), Inventory({})));
    EXPECT_EQ(Table(), before);
    EXPECT_FALSE(model.SyncDatabase(Inventory({{"2", 1}}), Inventory({{"", 1}})));
    EXPECT_EQ(Table(), before);

    // A write that fails half-way through the inserts rolls back the clear too.
    Exec("CREATE TRIGGER refuse13 BEFORE INSERT ON OwnedStickerDAO WHEN NEW.Id = 13 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Both ids are valid numbers, so this time the refusal comes from the database during the
    // write. Only a transaction around the clear and the inserts can bring the old rows back.
    EXPECT_FALSE(model.SyncDatabase(Inventory({{"12", 1}, {"13", 1}}), Inventory({})));
    EXPECT_EQ(Table(), before);
    EXPECT_TRUE(log.Contains("[GameDatabase] Failed to rebuild the sticker table"));
}

TEST_F(StickerTable, IncrementAddsExactlyOneCopyPerCall) {
    // The second argument is not the number of copies added: with 3 passed each time, the count
    // goes to 1 and then to 2. The first call inserts the row and the second updates it.
    EXPECT_TRUE(model.IncrementStickerQuantity("12", 3));
    EXPECT_EQ(model.GetSticker(12), (OwnedStickerDAO{12, 1, false}));
    EXPECT_TRUE(model.IncrementStickerQuantity("12", 3));
    EXPECT_EQ(model.GetSticker(12), (OwnedStickerDAO{12, 2, false}));

    // Gluing uses one copy, 2 to 1, and the next increment brings it back to 2. The glued flag has
    // to survive that update.
    ASSERT_TRUE(model.GlueSticker(12));
    EXPECT_TRUE(model.IncrementStickerQuantity("12", 1));
    EXPECT_EQ(model.GetSticker(12), (OwnedStickerDAO{12, 2, true}));

    // An id that is not a number is refused before anything is written, so sticker 12 remains the
    // only row.
    EXPECT_FALSE(model.IncrementStickerQuantity("twelve", 1));
    EXPECT_EQ(Table().size(), 1u);
}

TEST_F(StickerTable, GlueAndUnglue) {
    // Sticker 5 has one copy to glue, while 6 has a row but no copy. Together with 40, which has
    // no row, they cover the three situations a glue can meet.
    ASSERT_TRUE(model.SyncDatabase(Inventory({{"5", 1}, {"6", 0}}), Inventory({})));

    EXPECT_TRUE(model.GlueSticker(5));
    EXPECT_EQ(model.GetSticker(5), (OwnedStickerDAO{5, 0, true}));
    // No spare copy: the glue changes nothing, the count never goes below zero.
    EXPECT_TRUE(model.GlueSticker(5));
    EXPECT_TRUE(model.GlueSticker(6));
    EXPECT_EQ(model.GetSticker(5), (OwnedStickerDAO{5, 0, true}));
    EXPECT_EQ(model.GetSticker(6), (OwnedStickerDAO{6, 0, false}));
    // A sticker without a row: true, nothing written.
    EXPECT_TRUE(model.GlueSticker(40));
    EXPECT_EQ(model.GetSticker(40), std::nullopt);

    // Unglue is the exact reverse of a successful glue: the flag is cleared and the copy returns,
    // 0 to 1.
    EXPECT_TRUE(model.UnglueSticker(5));
    EXPECT_EQ(model.GetSticker(5), (OwnedStickerDAO{5, 1, false}));
}

TEST_F(StickerTable, GetStickersByIds) {
    ASSERT_TRUE(model.SyncDatabase(Inventory({{"4", 1}}), Inventory({})));
    EXPECT_TRUE(model.GetStickers({}).empty());
    // Ids without a row are left out of the answer, so the result can be shorter than the request
    // and must not be matched to it by position.
    EXPECT_EQ(model.GetStickers({3, 4}), (Rows{{4, 1, false}}));

    // More ids than one statement binds.
    std::vector<InventoryItem> many;
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= 1200; ++i) {
        many.push_back({std::to_string(i), 1});
        ids.push_back(i);
    }
    ASSERT_TRUE(model.SyncDatabase(Inventory(many), Inventory({})));
    // The request has to be split into several statements, and the exact size shows that no part
    // was lost or read twice.
    EXPECT_EQ(model.GetStickers(ids).size(), 1200u);
}

TEST_F(StickerTable, FailedStatementsAreLoggedAndAnswered) {
    // With the table gone, each statement fails inside the database. The model answers with false,
    // no value or an empty list instead of throwing, so only the log separates a failed query from
    // a missing row.
    Exec("DROP TABLE OwnedStickerDAO");
    EXPECT_FALSE(model.GlueSticker(12));
    EXPECT_TRUE(log.Contains("[GameDatabase] Failed to glue sticker: 12, with error:"));
    EXPECT_FALSE(model.UnglueSticker(12));
    EXPECT_TRUE(log.Contains("[GameDatabase] Failed to unglue sticker: 12, with error:"));
    EXPECT_EQ(model.GetSticker(12), std::nullopt);
    EXPECT_TRUE(log.Contains("[GameDatabase] Failed to select sticker: 12, with error:"));
    EXPECT_TRUE(model.GetStickers({1, 2}).empty());
    EXPECT_TRUE(log.Contains("[GameDatabase] Failed query: SELECT"));
    // A failed look-up counts as "no row": the insert is tried, and fails too.
    EXPECT_FALSE(model.IncrementStickerQuantity("12", 1));
    EXPECT_TRUE(log.Contains("[GameDatabase] Failed to insert sticker: 12, with error:"));
    // ClearAlbum and the rebuild make the table again.
    EXPECT_TRUE(db->ClearAlbum());
    EXPECT_TRUE(model.SyncDatabase(Inventory({{"1", 1}}), Inventory({})));
}

TEST_F(StickerTable, ModelOutlivingItsDatabaseAnswersNothing) {
    // The component goes away at once, so from here on the test uses only the model, which has to
    // notice the loss by itself.
    engine::DestroyImmediate(db->gameObject());
    EXPECT_FALSE(model.GlueSticker(1));
    EXPECT_FALSE(model.SyncDatabase(Inventory({}), Inventory({})));
    EXPECT_TRUE(model.GetLocalDatabase().empty());
    EXPECT_TRUE(log.Contains("[OwnedStickersModel] The game database is gone"));
}

TEST(PackCounts, CountsEventsAndTheOutboxFold) {
    engine::LogCapture log;
    game::OwnedPacksModel packs;
    // Each event is kept as id and amount in one string, so a single comparison checks the values,
    // the order and the number of events.
    std::vector<std::string> added, subtracted;
    auto a = packs.PackAmountAdded().Subscribe(
        [&](const std::string& id, std::int32_t n) { added.push_back(id + ":" + std::to_string(n)); });
    auto s = packs.PackAmountSubtracted().Subscribe(
        [&](const std::string& id, std::int32_t n) { subtracted.push_back(id + ":" + std::to_string(n)); });

    EXPECT_EQ(packs.GetQuantityByPackId("Premium"), 0);
    EXPECT_TRUE(packs.InitDatabase(Inventory({{"Premium", 3}, {"Gold", 1}})));
    // A second init replaces the counts instead of adding to them: Premium becomes 2, not 5.
    EXPECT_TRUE(packs.InitDatabase(Inventory({{"Premium", 2}})));
    EXPECT_EQ(packs.GetQuantityByPackId("Premium"), 2);
    EXPECT_EQ(packs.GetQuantityByPackId("Gold"), 0);  // not listed again: gone

    packs.AddPacks("Premium", 1);
    packs.AddPacks("Silver", 2);
    // Premium goes from 2 to 3 with the add above, then to -1 here. Silver was not listed before,
    // so its add created the entry.
    packs.SubtractPacks("Premium", 4);
    // An unknown pack gets no entry and its count stays 0, yet the subtracted event is still
    // raised next to the log message.
    packs.SubtractPacks("Unknown", 1);
    EXPECT_EQ(packs.GetQuantityByPackId("Premium"), -1);  // no lower bound
    EXPECT_EQ(packs.GetQuantityByPackId("Silver"), 2);
    EXPECT_EQ(packs.GetQuantityByPackId("Unknown"), 0);
    EXPECT_TRUE(log.Contains("[OwnedPacksModel] Tried to subtract packs using unknown key 'Unknown'"));
    EXPECT_EQ(added, (std::vector<std::string>{"Premium:1", "Silver:2"}));
    EXPECT_EQ(subtracted, (std::vector<std::string>{"Premium:4", "Unknown:1"}));

    // The outbox joins the server's count once per copy of the inventory.
    ASSERT_TRUE(packs.InitDatabase(Inventory({{"Premium", 2}})));
    // The first fold gives 2 + 3 = 5. The second must be ignored, or the same unsent packs would
    // count twice and give 8.
    packs.FoldUnsyncedPremiumPacks(3);
    packs.FoldUnsyncedPremiumPacks(3);
    EXPECT_EQ(packs.GetQuantityByPackId(game::StickerPackNames::PREMIUM_PACK), 5);
    // A new copy of the inventory allows one fold again. The server now counts the three packs
    // itself, so the outbox is empty and the total stays 5.
    ASSERT_TRUE(packs.InitDatabase(Inventory({{"Premium", 5}})));
    packs.FoldUnsyncedPremiumPacks(0);
    EXPECT_EQ(packs.GetQuantityByPackId("Premium"), 5);
    EXPECT_EQ(added.size(), 2u);  // folding raises nothing
}

TEST(GameDescriptions, MigrationsAndSaves) {
    engine::testing::HeadlessEngine h;
    game::DataMigrationMethods migrations;
    EXPECT_EQ(migrations.TargetVersion(), 0);
    EXPECT_TRUE(migrations.GetFixturesByVersion().empty());

    game::GameSaveInformation saves;
    EXPECT_EQ(saves.GetGameInformation(), "");
    kl::KLPlayerPrefs::Set("first", 1);
    kl::KLPlayerPrefs::Set("second", std::string("two"));
    std::string expected;
    // The expected text is built from the stored rows, so the test does not depend on how a value
    // is written as data. The check for the first row below then pins the order.
    for (const auto& row : kl::KLPlayerPrefs::GetAllUserPrefs()) expected += "[ " + row.id + ", " + row.data + " ]\n";
    EXPECT_EQ(saves.GetGameInformation(), expected);
    EXPECT_EQ(expected.rfind("[ first, ", 0), 0u);

    // The list holds the preferences' database alone, so the sticker table in GameDB.db is not
    // part of a save.
    EXPECT_EQ(saves.GetFilesPathsToSave(), (std::vector<std::string>{(h.dataFolder() / "KLDatabase.db").string()}));

    bool rejected = false;
    saves.ResolveSaveConflict(kl::SaveFileHeader{}, kl::SaveFileHeader{}).Catch([&](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const game::NotImplementedException&) {
            rejected = true;
        }
    });
    // No frame is stepped before this check, so the promise must already be rejected when it is
    // returned. The handler above accepts only the game's own exception type.
    EXPECT_TRUE(rejected);
}

}  // namespace
