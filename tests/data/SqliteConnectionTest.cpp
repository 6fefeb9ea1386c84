/*
 * Works on small databases in temporary folders and checks two layers. The connection tests bind
 * values to statements, run transactions and look at the file's mode and journal. The record tests
 * let a type's KLRecord descriptor produce the SQL, bind the members and map result columns back,
 * so one list of columns serves both directions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "DataTestSupport.h"
#include "data/KLRecord.h"
#include "data/SqliteConnection.h"
#include "frame/DateTime.h"

namespace {

using data_test::TempFolder;
using kl::SqliteConnection;
using kl::SqliteError;
using kl::SqlValue;

struct Note {
    std::string key;
    std::optional<std::string> text;
    double weight = 0;
    kl::DateTime when;
    kl::SqlBlob bytes;
};

}  // namespace

// A specialisation has to sit in a namespace enclosing the template, so the unnamed namespace is
// closed around it; it must also precede the first use of KLRecord<Note>.
template <>
struct kl::KLRecord<Note> {
    // A name that needs quoting in statement text.
    static constexpr std::string_view TABLE = "Note \"odd\" table";
    // when is an SQL keyword, so the column names need quoting as well as the table's.
    static constexpr auto COLUMNS = std::make_tuple(kl::KLPrimaryKey("key", &Note::key), kl::KLColumn("text", &Note::text),
                                                    kl::KLColumn("weight", &Note::weight), kl::KLColumn("when", &Note::when),
                                                    kl::KLColumn("bytes", &Note::bytes));
};

namespace {

TEST(SqliteConnection, ValuesTravelBoundSoHostileTextIsStoredLiterally) {
    TempFolder folder;
    SqliteConnection db(folder / "a.db");
    // v has no declared type, so SQLite stores what it is given: 7 stays an integer and the blob
    // stays a blob.
    db.ExecuteScript("CREATE TABLE t (k TEXT PRIMARY KEY, v)");
    // Spliced into the statement, this text would close the literal and drop the table; bound, it
    // is just a key.
    const std::string hostile = "x'); DROP TABLE t; --";
    const std::string withNul("a\0b", 3);
    db.Execute("INSERT INTO t VALUES (?1, ?2)", {hostile, std::int64_t{7}});
    db.Execute("INSERT INTO t VALUES (?1, ?2)", {withNul, kl::SqlBlob{0, 1, 2}});
    EXPECT_TRUE(db.TableExists("t"));
    EXPECT_EQ(db.QueryScalar("SELECT v FROM t WHERE k = ?1", {hostile}), SqlValue(std::int64_t{7}));
    EXPECT_EQ(db.QueryScalar("SELECT v FROM t WHERE k = ?1", {withNul}), SqlValue(kl::SqlBlob{0, 1, 2}));
    EXPECT_EQ(db.QueryScalar("SELECT v FROM t WHERE k = ?1", {std::string("missing")}), SqlValue());
}

TEST(SqliteConnection, WrongNumberOfValuesIsRefused) {
    TempFolder folder;
    SqliteConnection db(folder / "a.db");
    db.ExecuteScript("CREATE TABLE t (k TEXT)");
    // SQLite itself treats an unbound parameter as NULL, so without a count check a short list
    // would quietly insert a NULL.
    EXPECT_THROW(db.Execute("INSERT INTO t VALUES (?1)", {}), SqliteError);
    EXPECT_THROW(db.Execute("INSERT INTO t VALUES (?1)", {std::string("a"), std::string("b")}), SqliteError);
}

TEST(SqliteConnection, FileThatIsNotADatabaseFailsAtOpen) {
    TempFolder folder;
    data_test::WriteFile(folder.Path() / "text.db", std::string(4096, 'x'));
    try {
        // SQLite can open a file without reading it, so the constructor has to touch the contents
        // for the error to surface here.
        SqliteConnection db(folder / "text.db");
        FAIL() << "opened a text file";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.IsNotADatabase()) << e.what();
    }
}

TEST(SqliteConnection, EmptyFileIsAnEmptyDatabase) {
    TempFolder folder;
    data_test::WriteFile(folder.Path() / "empty.db", "");
    SqliteConnection db(folder / "empty.db");
    EXPECT_FALSE(db.TableExists("anything"));
}

TEST(SqliteConnection, KeepsTheRollbackJournal) {
    TempFolder folder;
    SqliteConnection db(folder / "a.db");
    // In delete mode committed rows are in the main file once the transaction ends; write-ahead
    // logging could leave them in a second file that a copy of the database alone would miss.
    EXPECT_EQ(db.QueryScalar("PRAGMA journal_mode"), SqlValue(std::string("delete")));
}

TEST(SqliteConnection, TheFileAndItsJournalAreOwnerOnlyWhateverTheUmask) {
    TempFolder folder;
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        // A missing file yields 0, which cannot pass for 0600.
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0u;
    };
    // A mask of 0 takes nothing away from the requested mode, so 0600 must come from the
    // connection. The mask belongs to the whole process and is put back afterwards.
    const mode_t old = ::umask(0);
    {
        SqliteConnection db(folder / "new.db");
        db.ExecuteScript("CREATE TABLE t (k INTEGER)");
        kl::SqliteTransaction transaction(db);
        db.Execute("INSERT INTO t VALUES (1)");
        // The journal exists while a transaction has written something, so it is checked before
        // the destructor rolls back.
        EXPECT_EQ(modeOf(folder / "new.db-journal"), 0600u);
    }
    ::umask(old);
    EXPECT_EQ(modeOf(folder / "new.db"), 0600u);
    // A database an older build left open to others is narrowed when it opens.
    data_test::WriteFile(folder.Path() / "old.db", "");
    std::filesystem::permissions(folder.Path() / "old.db", std::filesystem::perms(0644));
    SqliteConnection db(folder / "old.db");
    EXPECT_EQ(modeOf(folder / "old.db"), 0600u);
}

TEST(SqliteConnection, TransactionRollsBackUnlessCommitted) {
    TempFolder folder;
    SqliteConnection db(folder / "a.db");
    db.ExecuteScript("CREATE TABLE t (k INTEGER)");
    {
        kl::SqliteTransaction transaction(db);
        db.Execute("INSERT INTO t VALUES (1)");
        EXPECT_TRUE(db.InTransaction());
    }
    EXPECT_FALSE(db.InTransaction());
    {
        kl::SqliteTransaction transaction(db);
        db.Execute("INSERT INTO t VALUES (2)");
        transaction.Commit();
    }
    // Had the first insert survived its rollback, the text would hold 1 as well.
    EXPECT_EQ(db.QueryScalar("SELECT group_concat(k) FROM t"), SqlValue(std::string("2")));
}

TEST(SqliteConnection, ClosedConnectionRefusesWork) {
    TempFolder folder;
    SqliteConnection db(folder / "a.db");
    db.Close();
    db.Close();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_THROW(db.ExecuteScript("SELECT 1"), SqliteError);
    EXPECT_THROW(db.Prepare("SELECT 1"), SqliteError);
}

TEST(SqliteConnection, QuoteIdentifierDoublesQuotes) {
    EXPECT_EQ(SqliteConnection::QuoteIdentifier("plain"), "\"plain\"");
    EXPECT_EQ(SqliteConnection::QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

TEST(KLRecord, RowsRoundTripThroughTheirDescriptor) {
    TempFolder folder;
    SqliteConnection db(folder / "a.db");
    db.ExecuteScript(kl::KLCreateTableSql<Note>());
    db.ExecuteScript(kl::KLCreateTableSql<Note>());  // idempotent
    // 1234500 units of 100 nanoseconds are 0.12345 s, so a store that kept milliseconds would lose
    // digits. The second row has a NULL, the smallest date and an empty blob.
    const Note rows[] = {
        {"a", "first", 1.5, kl::DateTime::FromFields(2024, 2, 29, 23, 59, 58, 1234500, kl::DateTimeKind::Utc), {9, 8}},
        {"b", std::nullopt, -2, kl::DateTime::MinValue(), {}},
    };
    auto insert = db.Prepare(kl::KLInsertOrReplaceSql<Note>());
    for (const Note& row : rows) {
        kl::KLBindRecord(insert, row);
        insert.Step();
        // SQLite refuses new bindings on a statement that has stepped and not been reset.
        insert.Reset();
    }
    auto select = db.Prepare(kl::KLSelectAllSql<Note>() + " ORDER BY \"key\"");
    auto read = kl::KLReadRows<Note>(select);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].text, "first");
    EXPECT_EQ(read[0].weight, 1.5);
    EXPECT_EQ(read[0].when, rows[0].when);
    EXPECT_EQ(read[0].when.Kind(), kl::DateTimeKind::Utc);
    EXPECT_EQ(read[0].bytes, rows[0].bytes);
    EXPECT_EQ(read[1].text, std::nullopt);
    EXPECT_EQ(read[1].when, kl::DateTime::MinValue());
    EXPECT_EQ(kl::KLPrimaryKeyName<Note>(), "key");
}

TEST(KLRecord, ReaderMapsColumnsByNameForAnyQuery) {
    TempFolder folder;
    SqliteConnection db(folder / "a.db");
    db.ExecuteScript(kl::KLCreateTableSql<data_test::Sticker>());
    db.Execute("INSERT INTO \"Sticker\" VALUES (?1, ?2, ?3)", {std::int64_t{5}, std::int64_t{2}, std::int64_t{1}});
    // Reordered, lower-case and missing columns.
    auto statement = db.Prepare("SELECT glued, id FROM \"Sticker\"");
    // The row holds 5, 2, 1, but the middle column is not selected, so that member stays 0, and
    // glued reaches the third member though it is selected first.
    auto rows = kl::KLReadRows<data_test::Sticker>(statement);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (data_test::Sticker{5, 0, true}));
}

TEST(KLRecord, ReplaceByPrimaryKeyKeepsOneRow) {
    TempFolder folder;
    SqliteConnection db(folder / "a.db");
    db.ExecuteScript(kl::KLCreateTableSql<data_test::Sticker>());
    auto insert = db.Prepare(kl::KLInsertOrReplaceSql<data_test::Sticker>());
    // Both rows have the key 5, so the second replaces the first as a whole: 1 and false become 3
    // and true.
    for (const auto& row : {data_test::Sticker{5, 1, false}, data_test::Sticker{5, 3, true}}) {
        kl::KLBindRecord(insert, row);
        insert.Step();
        insert.Reset();
    }
    auto select = db.Prepare(kl::KLSelectAllSql<data_test::Sticker>());
    auto rows = kl::KLReadRows<data_test::Sticker>(select);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (data_test::Sticker{5, 3, true}));
}

}  // namespace
