/*
 * Runs the preference store and the object store against a real SQLite file that is opened afresh
 * for each test. Both stores turn values into JSON text and keep them in rows keyed by an id, each
 * in its own table. Most checks either write through a store and inspect the row with plain SQL,
 * or plant a row with SQL and read it through a store. The failure cases pin down which problems
 * become a logged default and which reach the caller as exceptions. The two suites are aliases of
 * one fixture, so they share its tables and helpers.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/KLDBPlayerPrefs.h"
#include "data/KLObjectSerializer.h"
#include "platform/engine/Log.h"

namespace {

using data_test::TempFolder;
using kl::DateTime;
using kl::DateTimeKind;
using kl::KLSqliteDatabase;

// The framework database's two tables on a plain database in a test folder.
class FrameworkTables : public ::testing::Test {
protected:
    // Declared before the database because members are destroyed in reverse order: the connection
    // goes first, then the folder its file lies in.
    TempFolder folder;
    // The first name turns up in save errors ("DB KLDatabase can't save"), the second is the tag
    // in front of the database's log lines. The callback creates both tables, so tests can address
    // them with raw SQL before any store has written.
    KLSqliteDatabase db{"KLDatabase", "LibraryDatabase", [](KLSqliteDatabase& d) {
                            d.CreateTable<kl::KLUserPrefs>();
                            d.CreateTable<kl::KLObjectToDisk>();
                        }};
    // Both stores get a function that returns the database, not the database itself, and both
    // point at the same connection.
    kl::KLDBPlayerPrefs prefs{[this]() -> KLSqliteDatabase& { return db; }};
    kl::KLObjectSerializer serializer{[this]() -> KLSqliteDatabase& { return db; }};

    // A fatal failure here makes gtest skip the test body, so no test runs on a database that did
    // not open.
    void SetUp() override { ASSERT_TRUE(db.Open(folder / "KLDatabase.db")); }

    std::string StoredData(const std::string& table, const std::string& id) {
        auto value = db.Connection().QueryScalar("SELECT data FROM \"" + table + "\" WHERE id = ?1", {id});
        return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "<none>";
    }
    // Puts text into a row without serializing it, which is how tests plant content that a store's
    // own write would not produce.
    void StoreRaw(const std::string& table, const std::string& id, const std::string& data) {
        db.Connection().Execute("INSERT OR REPLACE INTO \"" + table + "\" (id, data) VALUES (?1, ?2)", {id, data});
    }
};

using PreferenceStore = FrameworkTables;

// The expected strings include the JSON quotes: text and dates are quoted, booleans and numbers
// are not. A UTC date ends in Z while the minimum date has no zone suffix. The last read passes a
// default in the year 2000, so getting the minimum date back proves that the row was read.
TEST_F(PreferenceStore, ValuesAreStoredAsJsonText) {
    prefs.Set("flag", true);
    prefs.Set("count", 42);
    prefs.Set("name", "quote \" and \\");
    prefs.Set("when", DateTime::FromFields(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc));
    prefs.Set("oldest", DateTime::MinValue());
    EXPECT_EQ(StoredData("KLUserPrefs", "flag"), "true");
    EXPECT_EQ(StoredData("KLUserPrefs", "count"), "42");
    EXPECT_EQ(StoredData("KLUserPrefs", "name"), R"("quote \" and \\")");
    EXPECT_EQ(StoredData("KLUserPrefs", "when"), R"("2024-05-01T10:00:00Z")");
    EXPECT_EQ(StoredData("KLUserPrefs", "oldest"), R"("0001-01-01T00:00:00")");
    EXPECT_EQ(prefs.Get("name", std::string()), "quote \" and \\");
    EXPECT_EQ(prefs.Get("oldest", DateTime::FromFields(2000, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc)), DateTime::MinValue());
}

// The key changes from text to a number, yet one row remains, and its recorded type follows the
// last write.
TEST_F(PreferenceStore, GetAnswersTheDefaultUntilSetAndASecondSetReplaces) {
    EXPECT_EQ(prefs.Get("kl_currentSaveId", "none"), "none");
    EXPECT_FALSE(prefs.HasKey("kl_currentSaveId"));
    prefs.Set("kl_currentSaveId", "abc");
    EXPECT_EQ(prefs.Get("kl_currentSaveId", "none"), "abc");
    prefs.Set("kl_currentSaveId", 7);
    EXPECT_EQ(prefs.Get("kl_currentSaveId", 0), 7);
    auto all = prefs.GetAllUserPrefs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].objectFullNameType, "int");
    EXPECT_EQ(all[0].ToString(), "[KLUserPrefs] (int) kl_currentSaveId  = 7");
}

// A failed read overwrites the output argument instead of leaving it alone. The variables
// therefore start with "old" and a 2024 date, which must both be gone afterwards.
TEST_F(PreferenceStore, TryGetOfMissingKeysClearsTheValue) {
    std::string text = "old";
    EXPECT_FALSE(prefs.TryGet("missing", text));
    EXPECT_EQ(text, "");
    DateTime when = DateTime::FromFields(2024, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc);
    EXPECT_FALSE(prefs.TryGet("missing", when));
    EXPECT_EQ(when, DateTime::MinValue());
    prefs.Set("there", 3);
    int number = 0;
    EXPECT_TRUE(prefs.TryGet("there", number));
    EXPECT_EQ(number, 3);
}

TEST_F(PreferenceStore, LocalDateKeepsItsDateAndKind) {
    // Local midnight at an offset of 60 minutes is 23:00 on 30 March in UTC. A value stored as
    // plain UTC would come back with day 30, and one that lost its offset would name another
    // instant.
    const DateTime today = DateTime::FromFields(2024, 3, 31, 0, 0, 0, 0, DateTimeKind::Local, std::chrono::minutes(60));
    prefs.Set("kl_creation_date", today);
    DateTime read;
    ASSERT_TRUE(prefs.TryGet("kl_creation_date", read));
    EXPECT_EQ(read.Kind(), DateTimeKind::Local);
    EXPECT_EQ(read.Year(), 2024);
    EXPECT_EQ(read.Month(), 3);
    EXPECT_EQ(read.Day(), 31);
    EXPECT_EQ(read.ToUniversalTimePoint(), today.ToUniversalTimePoint());
}

// What the database runs for a read and a write, statement by statement.
TEST_F(PreferenceStore, AReadIsOneStatementAndAWriteMakesNoTable) {
    // Written before the trace is attached, so its statements are not counted below.
    prefs.Set("count", 1);
    std::vector<std::string> ran;
    // SQLite takes a plain function pointer, so the lambda captures nothing and receives the
    // vector through the context argument. For statement events the last argument is the SQL text.
    auto trace = [](unsigned, void* context, void*, void* sql) {
        static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(sql));
        return 0;
    };
    sqlite3_trace_v2(db.Connection().Handle(), SQLITE_TRACE_STMT, trace, &ran);
    EXPECT_EQ(prefs.Get("count", 0), 1);
    EXPECT_EQ(prefs.Get("missing", 7), 7);
    int value = 0;
    EXPECT_TRUE(prefs.TryGet("count", value));
    ASSERT_EQ(ran.size(), 3u) << "one statement a read, found or not";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const auto& sql : ran) EXPECT_EQ(sql.rfind("SELECT", 0), 0u) << sql;
    ran.clear();
    prefs.Set("count", 2);
    // A write that also made sure of its table would show a fourth statement here.
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0], "BEGIN");
    EXPECT_EQ(ran[1].rfind("INSERT OR REPLACE", 0), 0u) << ran[1];
    EXPECT_EQ(ran[2], "COMMIT");
    // The trace holds a pointer to the local vector, while the connection lives on in the fixture.
    // It has to be detached before the vector goes out of scope.
    sqlite3_trace_v2(db.Connection().Handle(), 0, nullptr, nullptr);
    EXPECT_EQ(prefs.Get("count", 0), 2);
}

TEST_F(PreferenceStore, CorruptOrMistypedEntryIsLoggedAndReadAsMissing) {
    // Four ways to be unreadable as int: broken JSON, valid JSON of the wrong type, empty text,
    // and a number beyond the range of a double.
    for (const char* stored : {"{not json", "\"text\"", "", "1.5e999"}) {
        SCOPED_TRACE(stored);
        StoreRaw("KLUserPrefs", "KLFixVersion", stored);
        // A new capture in each round keeps a message from an earlier text from satisfying the
        // check for this one.
        engine::LogCapture log;
        EXPECT_EQ(prefs.Get("KLFixVersion", -1), -1);
        int value = 9;
        EXPECT_FALSE(prefs.TryGet("KLFixVersion", value));
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(log.Contains("[KLDBPlayerPrefs] Stored value of KLFixVersion cannot be read as int"));
    }
}

// A missing row and a missing table give different warnings, and neither throws. Key b does have a
// row until its table is dropped.
TEST_F(PreferenceStore, DeletingWhatIsNotThereOnlyWarns) {
    engine::LogCapture log;
    prefs.DeleteValue("never");
    EXPECT_TRUE(log.Contains("[LibraryDatabase] There is no such element in the table to be deleted"));
    prefs.Set("a", 1);
    prefs.Set("b", 2);
    prefs.DeleteValue("a");
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_TRUE(prefs.HasKey("b"));
    db.Connection().ExecuteScript("DROP TABLE \"KLUserPrefs\"");
    prefs.DeleteValue("b");
    EXPECT_TRUE(log.Contains("[LibraryDatabase] There is no such table to delete the element id: b"));
}

// Keys differ by case. The second key would change the condition if it were joined into the SQL
// text; as a bound value it is just an odd name with its own row.
TEST_F(PreferenceStore, KeysAreExactAndBound) {
    prefs.Set("Key", 1);
    prefs.Set("x' OR '1'='1", 2);
    EXPECT_FALSE(prefs.HasKey("key"));
    EXPECT_EQ(prefs.Get("Key", 0), 1);
    EXPECT_EQ(prefs.Get("x' OR '1'='1", 0), 2);
    EXPECT_EQ(prefs.GetAllUserPrefs().size(), 2u);
}

TEST_F(PreferenceStore, MissingTableReadsAsEmpty) {
    db.Connection().ExecuteScript("DROP TABLE \"KLUserPrefs\"");
    EXPECT_TRUE(prefs.GetAllUserPrefs().empty());
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_EQ(prefs.Get("a", 5), 5);
    prefs.Set("a", 6);  // the write creates the table again
    EXPECT_EQ(prefs.Get("a", 5), 6);
}

TEST_F(PreferenceStore, FailedWriteIsLoggedAndNotThrown) {
    // The trigger makes SQLite reject the insert and supplies the error text, so the log must
    // carry both the rejected entry and the database's own reason.
    db.Connection().ExecuteScript(
        "CREATE TRIGGER refuse BEFORE INSERT ON \"KLUserPrefs\" BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    engine::LogCapture log;
    EXPECT_NO_THROW(prefs.Set("kl_currentSaveId", "abc"));
    EXPECT_TRUE(log.Contains(
        "[LibraryDatabase] DB KLDatabase can't save: [KLUserPrefs] (string) kl_currentSaveId  = \"abc\" with error:"));
    EXPECT_TRUE(log.Contains("disk says no"));
    EXPECT_FALSE(prefs.HasKey("kl_currentSaveId"));
}

// The stored 1 must not show: with the connection closed, the read gives the default 0 and logs an
// error.
TEST_F(PreferenceStore, ClosedDatabaseReadsAsMissing) {
    prefs.Set("a", 1);
    db.Close();
    engine::LogCapture log;
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_EQ(prefs.Get("a", 0), 0);
    EXPECT_TRUE(prefs.GetAllUserPrefs().empty());
    EXPECT_TRUE(log.HasErrors());
}

// --- object store ------------------------------------------------------------------------------

enum class Consent { Unknown, Accepted, Refused };
KL_JSON_ENUM(Consent, {{Consent::Unknown, "Unknown"}, {Consent::Accepted, "Accepted"}, {Consent::Refused, "Refused"}})

struct Clock {
    std::string name;
    DateTime started = DateTime::MinValue();
    std::vector<int> laps;
    int unsaved = 0;  // left out of the text on purpose
};
// The JSON library finds these two functions by argument type, so they must stay in the namespace
// of Clock. The keys written here are the stored format: name travels as "clockName", and renaming
// a key on one side breaks the round trip.
void to_json(kl::KLJson& j, const Clock& c) { j = {{"clockName", c.name}, {"started", c.started}, {"laps", c.laps}}; }
// Fills an existing object and does not touch unsaved, which keeps its initial 0.
void from_json(const kl::KLJson& j, Clock& c) {
    kl::KLJsonRead(j, "clockName", c.name);
    kl::KLJsonRead(j, "started", c.started);
    kl::KLJsonRead(j, "laps", c.laps);
}

using ObjectStore = FrameworkTables;
using CreditBalances = std::map<std::string, double>;

TEST_F(ObjectStore, ObjectsRoundTripUnderTheirOwnMemberNames) {
    // The fourth value sets unsaved to 5, and it must read back as 0. The expected text has
    // started before laps, so members keep the order of to_json and are not sorted by name.
    std::map<std::string, Clock> clocks{
        {"daily", {"daily", DateTime::FromFields(2024, 5, 1, 8, 0, 0, 0, DateTimeKind::Utc), {1, 2}, 5}}};
    EXPECT_EQ(serializer.SerializeToJson(clocks),
              R"({"daily":{"clockName":"daily","started":"2024-05-01T08:00:00Z","laps":[1,2]}})");
    serializer.SerializeAndSave("_KLRealWorldClocks", clocks);
    auto read = serializer.LoadAndDeserialize<std::map<std::string, Clock>>("_KLRealWorldClocks");
    ASSERT_EQ(read.count("daily"), 1u);
    EXPECT_EQ(read["daily"].started, clocks["daily"].started);
    EXPECT_EQ(read["daily"].laps, (std::vector<int>{1, 2}));
    EXPECT_EQ(read["daily"].unsaved, 0);
    EXPECT_EQ(serializer.SerializeToPrettyJson(std::vector<int>{1}), "[\n  1\n]");
}

TEST_F(ObjectStore, EnumerationsTravelByName) {
    serializer.SerializeAndSave("_KL_PrivacyPolicyConsentState", Consent::Refused);
    EXPECT_EQ(StoredData("KLObjectToDisk", "_KL_PrivacyPolicyConsentState"), "\"Refused\"");
    EXPECT_EQ(serializer.LoadAndDeserialize<Consent>("_KL_PrivacyPolicyConsentState"), Consent::Refused);
    EXPECT_THROW(serializer.DeserializeFromJson<Consent>("\"Maybe\""), std::invalid_argument);
}

// A missing row and a stored null read alike. For a shared pointer the result is a newly made
// object, so callers can use it without a null check.
TEST_F(ObjectStore, NothingSavedOrNullReadsAsANewEmptyValue) {
    EXPECT_TRUE(serializer.LoadAndDeserialize<CreditBalances>("_KLCreditManager").empty());
    StoreRaw("KLObjectToDisk", "_KLCreditManager", "null");
    EXPECT_TRUE(serializer.LoadAndDeserialize<CreditBalances>("_KLCreditManager").empty());
    EXPECT_EQ(serializer.LoadAndDeserialize<Consent>("never"), Consent::Unknown);
    auto clock = serializer.LoadAndDeserialize<std::shared_ptr<Clock>>("never");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->started, DateTime::MinValue());
}

// The same broken text has two outcomes: loading by key logs it and returns an empty value, while
// direct parsing lets the parse error out.
TEST_F(ObjectStore, CorruptEntryIsLoggedAndReadAsNothingSaved) {
    StoreRaw("KLObjectToDisk", "_KLCreditManager", "{\"Coins\": ");
    engine::LogCapture log;
    EXPECT_TRUE(serializer.LoadAndDeserialize<CreditBalances>("_KLCreditManager").empty());
    EXPECT_TRUE(log.Contains("[KLObjectSerializer] Stored object under _KLCreditManager cannot be read"));
    EXPECT_THROW(serializer.DeserializeFromJson<CreditBalances>("{\"Coins\": "), nlohmann::json::parse_error);
}

// The exceptions are caught by hand because the parameter name is checked too. FAIL leaves the
// test if nothing was thrown.
TEST_F(ObjectStore, MissingKeyOrObjectIsMisuse) {
    engine::LogCapture log;
    try {
        serializer.SerializeAndSave("", 1);
        FAIL();
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "key");
    }
    try {
        serializer.SerializeAndSave("_KLNotifications", std::shared_ptr<Clock>());
        FAIL();
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "objectToSerialize");
    }
    EXPECT_TRUE(log.Contains("Key cannot be null."));
    EXPECT_TRUE(log.Contains("Object to serialize cannot be null."));
    EXPECT_EQ(StoredData("KLObjectToDisk", "_KLNotifications"), "<none>");
}

TEST_F(ObjectStore, ItsRowsAreApartFromThePreferences) {
    prefs.Set("shared", 1);
    serializer.SerializeAndSave("shared", 2);
    EXPECT_EQ(prefs.Get("shared", 0), 1);
    EXPECT_EQ(serializer.LoadAndDeserialize<int>("shared"), 2);
}

// A serializer that reads every text as the same document.
class FixedReader : public kl::KLObjectSerializer {
public:
    using KLObjectSerializer::KLObjectSerializer;
    // Ignores the text it is given and returns the array [7].
    kl::KLJson ReadJson(std::string_view) override { return kl::KLJson::array({7}); }
};

// The row holds [1,2] but the typed read gives [7], so loading must go through the virtual
// ReadJson.
TEST_F(ObjectStore, TypedReadsGoThroughTheReplaceableReader) {
    FixedReader fixed([this]() -> KLSqliteDatabase& { return db; });
    fixed.SerializeAndSave("list", std::vector<int>{1, 2});
    EXPECT_EQ(fixed.LoadAndDeserialize<std::vector<int>>("list"), std::vector<int>{7});
}

}  // namespace
