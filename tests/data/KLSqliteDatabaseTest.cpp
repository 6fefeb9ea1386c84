/*
 * Tests the SQLite database class directly, without the engine: opening and repairing files,
 * inserting and clearing inside transactions, and closing all databases for a restore. Each test
 * works in its own temporary folder and checks the rows, the files on disk and the captured log.
 * The contract that runs through them is that writes answer false and log when they fail, while
 * reads and explicit transactions throw.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DataTestSupport.h"
#include "data/KLSqliteDatabase.h"
#include "platform/engine/Log.h"

namespace {

using data_test::Sticker;
using data_test::TempFolder;
using kl::KLSqliteDatabase;
namespace fs = std::filesystem;

// A database whose one table is created on every open, as the components do.
struct StickerDatabase {
    KLSqliteDatabase db{"GameDB", "GameDatabase", [](KLSqliteDatabase& d) { d.CreateTable<Sticker>(); }};
};

// Makes the next write that touches sticker 99 fail inside SQLite, after earlier rows were written.
void RefuseSticker99(KLSqliteDatabase& db) {
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open. Rows written
    // by earlier statements therefore disappear only if the database class rolls back itself,
    // which is what the callers of this helper check.
    db.Connection().ExecuteScript(
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON \"Sticker\" WHEN NEW.Id = 99 BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON \"Sticker\" WHEN OLD.Id = 99 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
}

TEST(KLSqliteDatabase, NewFileGetsItsFolderAndTables) {
    TempFolder folder;
    StickerDatabase s;
    const std::string path = folder / "nested/deeper/GameDB.db";
    ASSERT_TRUE(s.db.Open(path));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(s.db.IsNewFile());
    EXPECT_TRUE(s.db.HasTable<Sticker>());
    EXPECT_TRUE(s.db.GetTable<Sticker>().empty());
    s.db.Close();
    // The same object opens the path again; the new-file flag must follow the latest open and not
    // stick from the first.
    ASSERT_TRUE(s.db.Open(path));
    EXPECT_FALSE(s.db.IsNewFile());
}

TEST(KLSqliteDatabase, NewFoldersAreOwnerOnlyWhateverTheUmask) {
    TempFolder folder;
    StickerDatabase s;
    // With a umask of 0 nothing is masked away, so narrow permissions can come only from the modes
    // the code sets itself. The umask belongs to the whole process, so it is restored before an
    // assertion can leave the test.
    const mode_t old = ::umask(0);
    const bool opened = s.db.Open(folder / "nested/deeper/GameDB.db");
    ::umask(old);
    ASSERT_TRUE(opened);
    // Both missing levels are checked, since the intermediate folder needs the same mode as the
    // last one.
    for (const char* made : {"nested", "nested/deeper"}) {
        EXPECT_EQ(fs::status(folder.Path() / made).permissions(), fs::perms::owner_all) << made;
    }
    EXPECT_EQ(fs::status(folder.Path() / "nested/deeper/GameDB.db").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(KLSqliteDatabase, ExistingFileWithoutTablesGetsThemWhenItOpens) {
    TempFolder folder;
    data_test::WriteFile(folder.Path() / "GameDB.db", "");  // left empty by a crash
    StickerDatabase s;
    ASSERT_TRUE(s.db.Open(folder / "GameDB.db"));
    EXPECT_FALSE(s.db.IsNewFile());
    EXPECT_TRUE(s.db.HasTable<Sticker>());
    EXPECT_NO_THROW(s.db.GetTable<Sticker>());
}

TEST(KLSqliteDatabase, FileThatIsNotADatabaseIsMovedAsideAndReplaced) {
    TempFolder folder;
    const std::string path = folder / "GameDB.db";
    const std::string garbage(5000, 'g');
    data_test::WriteFile(path, garbage);
    data_test::WriteFile(path + "-journal", "stale");
    engine::LogCapture log;
    StickerDatabase s;
    ASSERT_TRUE(s.db.Open(path));
    EXPECT_TRUE(s.db.IsNewFile());
    EXPECT_EQ(data_test::ReadFile(path + ".damaged-1"), garbage);
    // A side file of the damaged file must not be taken for the new file's journal.
    EXPECT_FALSE(fs::exists(path + "-journal"));
    EXPECT_TRUE(log.Contains("[GameDatabase] DB GameDB file"));
    EXPECT_TRUE(log.Contains("is not a database"));
    EXPECT_TRUE(s.db.InsertData(Sticker{1, 1, false}));
    EXPECT_EQ(s.db.GetTable<Sticker>().size(), 1u);
    // A second damaged file does not overwrite the first one kept aside.
    s.db.Close();
    // The replacement file is overwritten with different garbage, so that the two kept copies can
    // be told apart.
    data_test::WriteFile(path, garbage + "2");
    ASSERT_TRUE(s.db.Open(path));
    EXPECT_EQ(data_test::ReadFile(path + ".damaged-2"), garbage + "2");
}

TEST(KLSqliteDatabase, FileInWriteAheadModeGoesBackToTheRollbackJournal) {
    TempFolder folder;
    const std::string path = folder / "GameDB.db";
    {
        // Write-ahead mode is recorded in the file, so it is still set after this connection
        // closes at the end of the block. Open has to switch it back while keeping the row in
        // kept.
        kl::SqliteConnection raw(path);
        raw.ExecuteScript("PRAGMA journal_mode=WAL; CREATE TABLE kept (x); INSERT INTO kept VALUES (1);");
    }
    StickerDatabase s;
    ASSERT_TRUE(s.db.Open(path));
    EXPECT_EQ(s.db.Connection().QueryScalar("PRAGMA journal_mode"), kl::SqlValue(std::string("delete")));
    EXPECT_EQ(s.db.Connection().QueryScalar("SELECT x FROM kept"), kl::SqlValue(std::int64_t{1}));
    s.db.Close();
    EXPECT_FALSE(fs::exists(path + "-wal"));
}

TEST(KLSqliteDatabase, FailedInsertLeavesTheTableAsItWasAndAnswersFalse) {
    TempFolder folder;
    StickerDatabase s;
    ASSERT_TRUE(s.db.Open(folder / "GameDB.db"));
    ASSERT_TRUE(s.db.InsertData(Sticker{1, 1, false}));
    RefuseSticker99(s.db);
    engine::LogCapture log;
    // Sticker 2 is written, 99 is refused and 3 is not reached. The rollback must remove 2 as
    // well, leaving only sticker 1 from before.
    EXPECT_FALSE(s.db.InsertData(std::vector<Sticker>{{2, 2, false}, {99, 1, false}, {3, 3, false}}));
    EXPECT_TRUE(log.Contains("[GameDatabase] DB GameDB can't save: std::vector<Sticker> with error:"));
    EXPECT_EQ(s.db.GetTable<Sticker>(), (std::vector<Sticker>{{1, 1, false}}));
    EXPECT_FALSE(s.db.Connection().InTransaction());
    // The next transaction begins normally.
    EXPECT_TRUE(s.db.InsertData(std::vector<Sticker>{{2, 2, false}, {2, 5, true}}));
    EXPECT_EQ(s.db.GetTable<Sticker>(), (std::vector<Sticker>{{1, 1, false}, {2, 5, true}}));
}

TEST(KLSqliteDatabase, FailedClearKeepsEveryRow) {
    TempFolder folder;
    StickerDatabase s;
    ASSERT_TRUE(s.db.Open(folder / "GameDB.db"));
    // Sticker 99 has to be stored before the triggers exist, or its own insert would be refused.
    ASSERT_TRUE(s.db.InsertData(std::vector<Sticker>{{1, 1, false}, {99, 1, true}}));
    RefuseSticker99(s.db);
    engine::LogCapture log;
    EXPECT_FALSE(s.db.ClearTable<Sticker>());
    EXPECT_TRUE(log.Contains("[GameDatabase] can't clear DB GameDB, with error:"));
    EXPECT_EQ(s.db.GetTable<Sticker>().size(), 2u);
}

TEST(KLSqliteDatabase, ClearAndInsertCreateAMissingTable) {
    TempFolder folder;
    KLSqliteDatabase db("Plain", "Plain");  // creates no tables on open
    ASSERT_TRUE(db.Open(folder / "plain.db"));
    EXPECT_FALSE(db.HasTable<Sticker>());
    // Reading does not create the missing table but throws; clearing, below, creates it.
    EXPECT_THROW(db.GetTable<Sticker>(), kl::SqliteError);
    EXPECT_TRUE(db.ClearTable<Sticker>());
    EXPECT_TRUE(db.HasTable<Sticker>());
    EXPECT_TRUE(db.InsertData(Sticker{4, 1, false}));
}

TEST(KLSqliteDatabase, OpenAndCloseMisuseOnlyWarns) {
    TempFolder folder;
    StickerDatabase s;
    engine::LogCapture log;
    s.db.Close();
    EXPECT_TRUE(log.Contains("[GameDatabase] Cant close a null connection with: "));
    const std::string path = folder / "GameDB.db";
    ASSERT_TRUE(s.db.Open(path));
    ASSERT_TRUE(s.db.InsertData(Sticker{1, 1, false}));
    // Opening another path while open answers true but changes nothing: the first connection, its
    // path and its row stay.
    EXPECT_TRUE(s.db.Open(folder / "other.db"));
    EXPECT_TRUE(log.Contains("[GameDatabase] Cant open an already established connection with: " + path));
    EXPECT_EQ(s.db.Path(), path);
    EXPECT_EQ(s.db.GetTable<Sticker>().size(), 1u);
}

TEST(KLSqliteDatabase, UnopenableFileIsLoggedAndWritesAnswerFalse) {
    TempFolder folder;
    // A folder cannot be opened as a database, and unlike a garbage file it is not moved aside; it
    // must still be there at the end.
    fs::create_directories(folder.Path() / "GameDB.db");  // a folder where the file should be
    StickerDatabase s;
    engine::LogCapture log;
    EXPECT_FALSE(s.db.Open(folder / "GameDB.db"));
    EXPECT_TRUE(log.HasErrors());
    EXPECT_FALSE(s.db.InsertData(Sticker{1, 1, false}));
    EXPECT_THROW(s.db.GetTable<Sticker>(), kl::SqliteError);
    EXPECT_TRUE(fs::is_directory(folder.Path() / "GameDB.db"));
}

TEST(KLSqliteDatabase, RestoreClosesEveryConnectionAndBlocksReopening) {
    TempFolder folder;
    StickerDatabase a;
    KLSqliteDatabase b("KLDatabase", "LibraryDatabase");
    ASSERT_TRUE(a.db.Open(folder / "GameDB.db"));
    ASSERT_TRUE(b.Open(folder / "KLDatabase.db"));
    ASSERT_TRUE(a.db.InsertData(Sticker{1, 1, false}));
    {
        // The block is taken before the connections are closed, so that no use in between can open
        // a file again. It lasts until the end of this scope.
        KLSqliteDatabase::OpenBlock block;
        KLSqliteDatabase::CloseAllForRestore();
        EXPECT_FALSE(a.db.IsOpen());
        EXPECT_FALSE(b.IsOpen());
        engine::LogCapture log;
        // A write would normally reopen a database closed by a restore; under the block it answers
        // false and the file stays closed.
        EXPECT_FALSE(a.db.InsertData(Sticker{2, 1, false}));
        EXPECT_FALSE(a.db.IsOpen());
        // Replacing the file is safe now: nothing holds it.
        fs::remove(folder / "GameDB.db");
    }
    engine::LogCapture log;
    // The file was removed, so reopening makes a new one with its table: sticker 1 is gone and
    // only 3 is found.
    EXPECT_TRUE(a.db.InsertData(Sticker{3, 1, false}));  // reopens on use
    EXPECT_EQ(a.db.GetTable<Sticker>(), (std::vector<Sticker>{{3, 1, false}}));
    a.db.Close();
    // The restore closed this database and nothing reopened it, yet closing it now must not warn
    // as a repeated Close otherwise would.
    b.Close();
    EXPECT_FALSE(log.Contains("Cant close"));
}

TEST(KLSqliteDatabase, KnowsWhenSomeDatabaseIsInsideATransaction) {
    TempFolder folder;
    StickerDatabase s;
    ASSERT_TRUE(s.db.Open(folder / "GameDB.db"));
    EXPECT_FALSE(KLSqliteDatabase::AnyInTransaction());
    // The question is asked of the class, not of one object, so it is put from inside the callback
    // while the transaction is running.
    s.db.InTransaction([&](kl::SqliteConnection&) { EXPECT_TRUE(KLSqliteDatabase::AnyInTransaction()); });
    EXPECT_FALSE(KLSqliteDatabase::AnyInTransaction());
    // The failing statement's exception reaches the caller, unlike with InsertData, and the
    // transaction must have ended by then; otherwise the last check would still see one open.
    EXPECT_THROW(s.db.InTransaction([](kl::SqliteConnection& c) { c.ExecuteScript("INSERT INTO nowhere VALUES (1)"); }),
                 kl::SqliteError);
    EXPECT_FALSE(KLSqliteDatabase::AnyInTransaction());
}

}  // namespace
