// The framework database's cost over plain SQLite: each case does the same work twice, once
// through the framework's stores and once through raw SQLite calls with prepared statements, on
// a fresh file in the system's temporary folder. Compare each pair's times for the ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/KLDBPlayerPrefs.h"
#include "data/KLObjectSerializer.h"
#include "data/KLRecord.h"
#include "data/KLSqliteDatabase.h"

namespace {

namespace fs = std::filesystem;

// Times four kinds of database work, each as a pair of benchmarks over the same tables: preference
// writes, preference reads, an object saved and loaded, and a bulk insert. The framework half goes
// through Framework's stores, the other half through Raw, which drives SQLite's C interface with
// statements prepared before the timed loop. Each benchmark call opens its own file through
// FreshPath, so no case sees rows left by another. Keys, Balances and Rows build the shared input
// outside the timing, which keeps both halves on the same data. This struct is the row of the bulk
// insert.
struct Sticker {
    std::int32_t Id = 0;
    std::int32_t AvailableQuantity = 0;
    bool Glued = false;
};

}  // namespace

// Maps Sticker to a table for the framework. It has to stand outside the unnamed namespace, since
// it specializes a template of kl, and before Framework, whose CreateTable<Sticker>() uses it.
// Table and column names match the ones Raw creates by hand.
template <>
struct kl::KLRecord<Sticker> {
    static constexpr std::string_view TABLE = "OwnedStickerDAO";
    static constexpr auto COLUMNS =
        std::make_tuple(kl::KLPrimaryKey("Id", &Sticker::Id), kl::KLColumn("AvailableQuantity", &Sticker::AvailableQuantity),
                        kl::KLColumn("Glued", &Sticker::Glued));
};

namespace {

// The library may run a benchmark function several times, so whatever an earlier run left under
// this name is removed first. The -journal file must go as well: SQLite could take a leftover one
// for the new database's own and try to roll it back. Call it only while no connection has the
// file open.
std::string FreshPath(const std::string& name) {
    fs::path folder = fs::temp_directory_path() / ("kl-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path path = folder / name;
    for (const char* suffix : {"", "-journal"}) fs::remove(path.string() + suffix);
    return path.string();
}

// The framework database with its two tables, and its stores.
struct Framework {
    // The stores reach the database through callbacks that capture this, so a Framework must stay
    // where it was built. The file is opened in the constructor's body, when all three members
    // exist.
    kl::KLSqliteDatabase db{"KLDatabase", "LibraryDatabase", [](kl::KLSqliteDatabase& d) {
                                d.CreateTable<kl::KLUserPrefs>();
                                d.CreateTable<kl::KLObjectToDisk>();
                                d.CreateTable<Sticker>();
                            }};
    kl::KLDBPlayerPrefs prefs{[this]() -> kl::KLSqliteDatabase& { return db; }};
    kl::KLObjectSerializer serializer{[this]() -> kl::KLSqliteDatabase& { return db; }};
    explicit Framework(const std::string& name) { db.Open(FreshPath(name)); }
};

// The same file layout through the C interface.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::string& name) {
        sqlite3_open_v2(FreshPath(name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS KLUserPrefs (id TEXT PRIMARY KEY NOT NULL, data TEXT, objectFullNameType TEXT);"
                     "CREATE TABLE IF NOT EXISTS KLObjectToDisk (id TEXT PRIMARY KEY NOT NULL, data TEXT);"
                     "CREATE TABLE IF NOT EXISTS OwnedStickerDAO (Id INTEGER PRIMARY KEY NOT NULL, AvailableQuantity INTEGER, "
                     "Glued INTEGER);",
                     nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses to close while prepared statements remain, so each benchmark finalizes
    // its own before its Raw goes out of scope.
    ~Raw() { sqlite3_close(db); }
    // The caller owns the statement. If the SQL does not compile, the result is null.
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    }
    void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

const std::vector<std::string>& Keys() {
    // Built once, on first use, so making the strings costs nothing inside later loops. Callers
    // index it modulo 64: round 64 is back at key_0, and from there on writes replace rows instead
    // of adding them.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int i = 0; i < 64; ++i) k.push_back("key_" + std::to_string(i));
        return k;
    }();
    return keys;
}

// --- preference writes: one transaction each ---------------------------------------------------

void PrefsWrite_Framework(benchmark::State& state) {
    Framework f("prefs-write-framework.db");
    std::size_t i = 0;
    for (auto _ : state) {
        // The value follows the round, so a key gets new data at each visit: key_0 is given 0,
        // then 64, then 128.
        f.prefs.Set(Keys()[i % Keys().size()], static_cast<int>(i));
        ++i;
    }
}
BENCHMARK(PrefsWrite_Framework)->Unit(benchmark::kMicrosecond);

void PrefsWrite_Raw(benchmark::State& state) {
    Raw r("prefs-write-raw.db");
    sqlite3_stmt* insert = r.Prepare("INSERT OR REPLACE INTO KLUserPrefs (id, data, objectFullNameType) VALUES (?1, ?2, ?3)");
    std::size_t i = 0;
    for (auto _ : state) {
        // i moves on here, before the value is made from it, so the first round writes "1" under
        // key_0.
        const std::string& key = Keys()[i++ % Keys().size()];
        const std::string data = std::to_string(i);
        // An explicit transaction around the single row, so each write pays for a full commit.
        r.Exec("BEGIN");
        // SQLITE_TRANSIENT makes SQLite copy the text during the call. The type name below is a
        // literal that outlives the statement, so SQLITE_STATIC spares it the copy.
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, data.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "int", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // A stepped statement must be reset before new values can be bound to it in the next
        // round.
        sqlite3_reset(insert);
        r.Exec("COMMIT");
    }
    sqlite3_finalize(insert);
}
BENCHMARK(PrefsWrite_Raw)->Unit(benchmark::kMicrosecond);

// --- preference reads: one key's value ----------------------------------------------------------
// The store's contract is "ask whether the key exists, then read"; the baseline is one prepared
// SELECT of the same row.

void PrefsRead_Framework(benchmark::State& state) {
    Framework f("prefs-read-framework.db");
    // Stores all 64 keys before timing, so each timed read looks for a key that was written.
    for (std::size_t k = 0; k < Keys().size(); ++k) f.prefs.Set(Keys()[k], static_cast<int>(k));
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.prefs.Get(Keys()[i++ % Keys().size()], 0));
}
BENCHMARK(PrefsRead_Framework)->Unit(benchmark::kMicrosecond);

void PrefsRead_Raw(benchmark::State& state) {
    Raw r("prefs-read-raw.db");
    sqlite3_stmt* insert = r.Prepare("INSERT OR REPLACE INTO KLUserPrefs (id, data, objectFullNameType) VALUES (?1, ?2, 'int')");
    // Untimed filling with the same 64 values as the framework case: key_7 holds "7".
    for (std::size_t k = 0; k < Keys().size(); ++k) {
        const std::string data = std::to_string(k);
        sqlite3_bind_text(insert, 1, Keys()[k].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, data.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_stmt* select = r.Prepare("SELECT data FROM KLUserPrefs WHERE id = ?1 LIMIT 1");
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& key = Keys()[i++ % Keys().size()];
        int value = 0;
        sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(select) == SQLITE_ROW) {
            // The column holds JSON text, so the baseline parses it too: "7" becomes 7. This must
            // come before the reset, which invalidates the pointer SQLite returned.
            value = kl::KLJson::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))).get<int>();
        }
        sqlite3_reset(select);
        benchmark::DoNotOptimize(value);
    }
    sqlite3_finalize(select);
}
BENCHMARK(PrefsRead_Raw)->Unit(benchmark::kMicrosecond);

// --- object store: save a wallet-sized map, read it back ---------------------------------------

std::map<std::string, double> Balances() {
    std::map<std::string, double> balances;
    // Eight entries, from Credit0 at 0 up to Credit7 at 73.5.
    for (int i = 0; i < 8; ++i) balances["Credit" + std::to_string(i)] = i * 10.5;
    return balances;
}

void ObjectRoundTrip_Framework(benchmark::State& state) {
    Framework f("objects-framework.db");
    const auto balances = Balances();
    for (auto _ : state) {
        // The same key each round, so the save replaces one row and the table does not grow.
        f.serializer.SerializeAndSave("_KLCreditManager", balances);
        benchmark::DoNotOptimize(f.serializer.LoadAndDeserialize<std::map<std::string, double>>("_KLCreditManager"));
    }
}
BENCHMARK(ObjectRoundTrip_Framework)->Unit(benchmark::kMicrosecond);

void ObjectRoundTrip_Raw(benchmark::State& state) {
    Raw r("objects-raw.db");
    const auto balances = Balances();
    sqlite3_stmt* insert = r.Prepare("INSERT OR REPLACE INTO KLObjectToDisk (id, data) VALUES (?1, ?2)");
    sqlite3_stmt* select = r.Prepare("SELECT data FROM KLObjectToDisk WHERE id = ?1 LIMIT 1");
    for (auto _ : state) {
        // Turning the map into text is inside the loop, as the framework's save starts from the
        // map as well.
        const std::string text = kl::KLJson(balances).dump();
        r.Exec("BEGIN");
        sqlite3_bind_text(insert, 1, "_KLCreditManager", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        r.Exec("COMMIT");
        sqlite3_bind_text(select, 1, "_KLCreditManager", -1, SQLITE_STATIC);
        sqlite3_step(select);
        // Parsing into a map of its own lets the result outlive the reset below, which ends the
        // life of the column's text.
        auto read =
            kl::KLJson::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))).get<std::map<std::string, double>>();
        sqlite3_reset(select);
        benchmark::DoNotOptimize(read);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
}
BENCHMARK(ObjectRoundTrip_Raw)->Unit(benchmark::kMicrosecond);

// --- 10,000 rows of one record type in one transaction -----------------------------------------

std::vector<Sticker> Rows() {
    std::vector<Sticker> rows;
    // The fields come from the index: row 7 is {7, 2, false} and row 9 is {9, 4, true}. Ids are
    // unique, as the primary key demands.
    for (int i = 0; i < 10000; ++i) rows.push_back({i, i % 5, i % 3 == 0});
    return rows;
}

void Insert10000_Framework(benchmark::State& state) {
    Framework f("rows-framework.db");
    const auto rows = Rows();
    // Passes the whole vector in one call, against the baseline's single transaction around its
    // row loop.
    for (auto _ : state) benchmark::DoNotOptimize(f.db.InsertData(rows));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(Insert10000_Framework)->Unit(benchmark::kMillisecond);

void Insert10000_Raw(benchmark::State& state) {
    Raw r("rows-raw.db");
    const auto rows = Rows();
    sqlite3_stmt* insert = r.Prepare("INSERT OR REPLACE INTO OwnedStickerDAO (Id, AvailableQuantity, Glued) VALUES (?1, ?2, ?3)");
    for (auto _ : state) {
        // One transaction for all 10,000 rows, so the commit's cost is shared among them. From the
        // second round on, the same Ids are present and each insert replaces a row.
        r.Exec("BEGIN");
        for (const Sticker& row : rows) {
            sqlite3_bind_int64(insert, 1, row.Id);
            sqlite3_bind_int64(insert, 2, row.AvailableQuantity);
            sqlite3_bind_int64(insert, 3, row.Glued ? 1 : 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        r.Exec("COMMIT");
    }
    sqlite3_finalize(insert);
    // Counts rows, not rounds: 3 iterations report 30,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(Insert10000_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
