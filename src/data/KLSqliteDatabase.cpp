/*
 * Manages one SQLite connection per object, with cached statements, and a process-wide registry
 * that lets a restore reach every such object. Open creates the file or moves an unreadable one
 * aside, then runs the table callback. Queries go through Connection, which reopens a database
 * that a restore closed once no OpenBlock remains. Statements are destroyed before their
 * connection wherever one is closed. The registry's mutex guards the list and the block count, not
 * the connections themselves.
 */
#include "data/KLSqliteDatabase.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/base/OwnerOnly.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// The side files SQLite may leave beside a database.
constexpr std::string_view SIDE_FILE_SUFFIXES[] = {"-journal", "-wal", "-shm"};

// State shared by all databases. The pointers are not owned: each constructor adds its object and
// the destructor removes it. openBlocks is a count, so overlapping blocks keep opening forbidden
// until the last one ends.
struct Registry {
    std::mutex mutex;
    std::vector<KLSqliteDatabase*> databases;
    int openBlocks = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

KLSqliteDatabase::KLSqliteDatabase(std::string databaseName, std::string logSource,
                                   std::function<void(KLSqliteDatabase&)> createTables)
    : databaseName_(std::move(databaseName)), logSource_(std::move(logSource)), createTables_(std::move(createTables)) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // The registry keeps this address, so the object must stay where it was built until its
    // destructor runs.
    registry.databases.push_back(this);
}

KLSqliteDatabase::~KLSqliteDatabase() {
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        // Leaves the registry before the connection goes, so a later walk over the list cannot
        // meet a half-destroyed object.
        std::erase(registry.databases, this);
    }
    statements_.clear();
    connection_.reset();
}

// Picks the first unused number: with "a.db.damaged-1" present, "a.db" gives "a.db.damaged-2".
// Earlier damaged copies are thus never overwritten.
std::string KLSqliteDatabase::DamagedFilePath(const std::string& path) {
    for (int n = 1;; ++n) {
        std::string candidate = path + ".damaged-" + std::to_string(n);
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec) return candidate;
    }
}

bool KLSqliteDatabase::Open(const std::string& path) {
    // An open connection stays as it is, even when another path is passed, and the call still
    // answers true.
    if (connection_ != nullptr) {
        data_log::Warning(logSource_, "Cant open an already established connection with: " + path_);
        return true;
    }
    path_ = path;
    // Connection retries only while this flag is set, so an open that fails for another reason is
    // not repeated on every use.
    closedForRestore_ = false;
    if (IsOpenBlocked()) {
        LogError("DB " + databaseName_ + " can't open " + path + " while saved files are being restored");
        closedForRestore_ = true;  // opens on the first use after the restore
        return false;
    }
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    if (!existed) {
        fs::path parent = fs::path(path).parent_path();
        // Failures show when the database cannot be opened.
        if (!parent.empty()) static_cast<void>(base::CreateOwnerOnlyFolders(parent));
    }
    bool recovered = false;
    try {
        connection_ = std::make_unique<SqliteConnection>(path);
    } catch (const SqliteError& e) {
        // Only an existing file that SQLite does not recognise as a database is moved aside. Any
        // other error leaves the file where it is.
        if (!existed || !e.IsNotADatabase()) {
            LogError("DB " + databaseName_ + " can't open " + path + " with error: " + e.what());
            return false;
        }
        // Keep the unreadable file for inspection, with any side files, and start afresh.
        std::string aside = DamagedFilePath(path);
        fs::rename(path, aside, ec);
        // SQLite finds side files by the database's name, so a journal left behind could be
        // applied to the new file. "a.db-wal" follows its database to "a.db.damaged-1-wal". The
        // separate error code keeps the main rename's result for the check below.
        for (std::string_view suffix : SIDE_FILE_SUFFIXES) {
            std::string side = path + std::string(suffix);
            std::error_code sideError;
            if (fs::exists(side, sideError)) fs::rename(side, aside + std::string(suffix), sideError);
        }
        if (ec) {
            LogError("DB " + databaseName_ + " file " + path + " is not a database and cannot be moved aside: " + ec.message());
            return false;
        }
        LogError("DB " + databaseName_ + " file " + path + " is not a database (" + e.what() + "); moved it to " + aside +
                 " and created a new one");
        try {
            connection_ = std::make_unique<SqliteConnection>(path);
            recovered = true;
        } catch (const SqliteError& again) {
            LogError("DB " + databaseName_ + " can't open " + path + " with error: " + again.what());
            return false;
        }
    }
    // A replacement for a damaged file counts as new, because it starts as empty as one that never
    // existed.
    isNewFile_ = !existed || recovered;
    // A file that arrives in write-ahead mode (a restored or foreign one) goes back to the
    // rollback journal, the only side file a restore knows to clear.
    try {
        connection_->ExecuteScript("PRAGMA journal_mode=DELETE");
    } catch (const SqliteError& e) {
        LogError("DB " + databaseName_ + " can't use the rollback journal: " + e.what());
    }
    // Runs on every successful open, including the reopening after a restore, so the callback must
    // cope with tables that already exist. The connection is ready for it to use.
    if (createTables_) createTables_(*this);
    return true;
}

// Prepares each distinct SQL text once per connection and lends it out. The map holds pointers, so
// a leased statement keeps its address while other entries are added.
KLSqliteDatabase::Lease KLSqliteDatabase::Cached(const std::string& sql) {
    SqliteConnection& connection = Connection();
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        found = statements_.emplace(sql, std::make_unique<SqliteStatement>(connection.Prepare(sql))).first;
    }
    return Lease(*found->second);
}

bool KLSqliteDatabase::TableExists(std::string_view table) {
    std::int64_t version = 0;
    {
        Lease schema = Cached("PRAGMA schema_version");
        if (schema->Step()) version = schema->ColumnInt64(0);
    }
    // SQLite changes the schema version whenever the schema changes. If it goes from 4 to 5, the
    // remembered names may be stale, so they are dropped and looked up again.
    if (version != knownSchemaVersion_) {
        knownTables_.clear();
        knownSchemaVersion_ = version;
    }
    std::string name(table);
    if (knownTables_.contains(name)) return true;
    Lease count = Cached("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
    count->BindText(1, name);
    // A missing table is not remembered, so the next call queries again.
    if (!count->Step() || count->ColumnInt64(0) == 0) return false;
    knownTables_.insert(std::move(name));
    return true;
}

bool KLSqliteDatabase::TableMissing(const std::string& sql, std::string_view table) {
    // A closed database answers false, so that state is not mistaken for a missing table.
    if (connection_ == nullptr || TableExists(table)) return false;
    // Destroys the cached statement, so no lease on this SQL may still be in use.
    statements_.erase(sql);
    return true;
}

std::optional<std::string> KLSqliteDatabase::QueryTextByKey(const std::string& sql, std::string_view table,
                                                            const std::string& id) {
    return LookUp(sql, table, id, [](SqliteStatement& select) { return select.ColumnText(0); });
}

void KLSqliteDatabase::Close() {
    // SQLite cannot fully close a connection while statements prepared on it remain, so they go
    // first.
    statements_.clear();
    knownTables_.clear();
    if (connection_ == nullptr) {
        // A connection closed for a restore was closed on purpose.
        if (!closedForRestore_) data_log::Warning(logSource_, "Cant close a null connection with: " + path_);
        // An explicit Close also cancels the pending reopening; later use throws until Open is
        // called.
        closedForRestore_ = false;
        return;
    }
    connection_->Close();
    connection_.reset();
}

SqliteConnection& KLSqliteDatabase::Connection() {
    // The first use after a restore reopens the remembered path. While a block stands, or if that
    // opening fails, the next line throws instead.
    if (connection_ == nullptr && closedForRestore_ && !IsOpenBlocked()) Open(path_);
    if (connection_ == nullptr) throw SqliteError(21 /* SQLITE_MISUSE */, "DB " + databaseName_ + " is not open");
    return *connection_;
}

void KLSqliteDatabase::CloseAllForRestore() {
    Registry& registry = TheRegistry();
    std::vector<KLSqliteDatabase*> open;
    {
        std::lock_guard lock(registry.mutex);
        // Works on a copy so that the mutex is not held while connections close.
        open = registry.databases;
    }
    for (KLSqliteDatabase* database : open) {
        // Databases already closed keep their flag, so the restore does not cause one that was
        // never opened to open later.
        if (database->connection_ == nullptr) continue;
        database->statements_.clear();
        database->knownTables_.clear();
        database->connection_->Close();
        database->connection_.reset();
        database->closedForRestore_ = true;
    }
}

KLSqliteDatabase::OpenBlock::OpenBlock() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    ++registry.openBlocks;
}

KLSqliteDatabase::OpenBlock::~OpenBlock() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    --registry.openBlocks;
}

// Takes the registry's mutex itself, so it must not be called by code already holding it.
bool KLSqliteDatabase::IsOpenBlocked() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.openBlocks > 0;
}

// Covers every registered database, not just one; a closed database counts as having no
// transaction.
bool KLSqliteDatabase::AnyInTransaction() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return std::any_of(registry.databases.begin(), registry.databases.end(), [](const KLSqliteDatabase* database) {
        return database->connection_ != nullptr && database->connection_->InTransaction();
    });
}

}  // namespace kl
