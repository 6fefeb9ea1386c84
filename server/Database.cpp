/*
 * Guards one SQLite connection with a lock and lends prepared statements from a cache keyed by
 * their SQL text. A session takes the mutex and asks the cache for a statement; the caller binds,
 * steps and reads it, and its destructor resets it and puts it back. Statements and transactions
 * therefore have to be dropped before their session, which declaring the session first ensures.
 * The mutex is not recursive, so a thread that holds a session must not open another. Failed
 * opens, prepares, binds, steps and execs surface as DatabaseError.
 */
#include "Database.h"

#include "Log.h"

#include "platform/base/OwnerOnly.h"

namespace studio {
namespace {

// Run at every start: IF NOT EXISTS leaves present tables alone, so a column changed here does not
// reach a database that already has the table. In both link tables one id is the primary key and
// the other is UNIQUE, which keeps the links one to one in either direction.
constexpr const char* SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  project TEXT NOT NULL, uid TEXT NOT NULL, anonymous INTEGER NOT NULL, provider TEXT NOT NULL,
  created INTEGER NOT NULL, PRIMARY KEY (project, uid));
CREATE TABLE IF NOT EXISTS refresh_tokens (
  hash TEXT PRIMARY KEY, project TEXT NOT NULL, uid TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS social_tokens (
  hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, permissions TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS social_links (
  social_id TEXT PRIMARY KEY, cross_uid TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS game_links (
  cross_uid TEXT PRIMARY KEY, game_uid TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS app_requests (
  id TEXT PRIMARY KEY, group_id TEXT NOT NULL, sender TEXT NOT NULL, recipient TEXT NOT NULL,
  action_type TEXT, object_id TEXT, title TEXT, message TEXT NOT NULL, data TEXT,
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS app_requests_recipient ON app_requests (recipient);
CREATE TABLE IF NOT EXISTS stickers (
  uid TEXT NOT NULL, sticker_id INTEGER NOT NULL, available INTEGER NOT NULL, glued INTEGER NOT NULL,
  PRIMARY KEY (uid, sticker_id));
CREATE TABLE IF NOT EXISTS packs (
  uid TEXT NOT NULL, pack_id TEXT NOT NULL, quantity INTEGER NOT NULL, PRIMARY KEY (uid, pack_id));
CREATE TABLE IF NOT EXISTS free_packs (uid TEXT PRIMARY KEY, next_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS push_tokens (uid TEXT PRIMARY KEY, token TEXT NOT NULL, updated INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS storage_objects (
  path TEXT PRIMARY KEY, owner TEXT NOT NULL, size INTEGER NOT NULL, content_type TEXT NOT NULL,
  cache_control TEXT, content_encoding TEXT, content_language TEXT, custom_metadata TEXT,
  generation INTEGER NOT NULL, updated INTEGER NOT NULL, file TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)SQL";

}  // namespace

// Takes over the prepared statement until the destructor gives it back. The text is kept as a
// view, so Lend passes the cache key's text and not the caller's, which may be gone sooner.
Statement::Statement(sqlite3* db, sqlite3_stmt* statement, StatementCache* cache, std::string_view sql)
    : db_(db), statement_(statement), cache_(cache), sql_(sql) {}

Statement::~Statement() {
    if (statement_ != nullptr) cache_->Give(sql_, statement_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(other.statement_), cache_(other.cache_), sql_(other.sql_) {
    // Without this both objects would give the same statement back, and it could be lent twice at
    // once.
    other.statement_ = nullptr;
}

StatementCache::~StatementCache() {
    // Reaches idle statements alone; those still lent have to come back first.
    for (auto& [sql, statements] : idle_) {
        for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    }
}

// Keeps a list for each text because one session may hold the same SQL twice at once: the second
// call finds the list empty and prepares another, and both are idle there once dropped.
Statement StatementCache::Lend(std::string_view sql) {
    auto it = idle_.find(sql);
    if (it == idle_.end()) it = idle_.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first;
    // The key's own text outlives the statement: entries are never removed.
    std::string_view key = it->first;
    if (!it->second.empty()) {
        sqlite3_stmt* statement = it->second.back();
        it->second.pop_back();
        return Statement(db_, statement, this, key);
    }
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a view need not end in a zero byte. PERSISTENT tells SQLite
    // that the statement will be kept for long. On failure the statement stays null, so there is
    // nothing to finalize.
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        throw DatabaseError(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    }
    return Statement(db_, statement, this, key);
}

void StatementCache::Give(std::string_view sql, sqlite3_stmt* statement) {
    // The result is ignored since it repeats the error of the last step, which Step has already
    // thrown. Resetting also ends a read left halfway. It keeps bound values, so they are cleared
    // separately, or the next borrower could run with old ones.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    auto it = idle_.find(sql);
    if (it == idle_.end()) {
        sqlite3_finalize(statement);
        return;
    }
    it->second.push_back(statement);
}

Statement& Statement::Bind(int index, std::string_view value) {
    // TRANSIENT makes SQLite copy the text at once, so the caller may pass a temporary.
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        throw DatabaseError(std::string("bind failed: ") + sqlite3_errmsg(db_));
    }
    return *this;
}

// Fails for an index outside the statement's parameters, and also once stepping has begun: bind
// everything before the first Step.
Statement& Statement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        throw DatabaseError(std::string("bind failed: ") + sqlite3_errmsg(db_));
    }
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
        throw DatabaseError(std::string("bind failed: ") + sqlite3_errmsg(db_));
    }
    return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::string>& value) {
    // No value becomes NULL while an empty string stays text, a difference OptionalText keeps on
    // reading.
    return value ? Bind(index, std::string_view(*value)) : BindNull(index);
}

bool Statement::Step() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message belongs to the connection; the session's lock keeps other threads from replacing
    // it before it is read.
    throw DatabaseError(std::string("step failed: ") + sqlite3_errmsg(db_));
}

void Statement::Run() {
    // Steps until SQLite reports the end; rows that do turn up are dropped.
    while (Step()) {}
}

// Columns count from 0, unlike parameters. NULL reads as 0, so ask IsNull where the two differ.
int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::Text(int column) const {
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its size. The pointer lasts until the next step at most, hence the copy.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<std::string> Statement::OptionalText(int column) const {
    // Asked before the text is read, since a conversion can leave the column's type undefined.
    if (IsNull(column)) return std::nullopt;
    return Text(column);
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

Database::Database(const std::string& path) {
    // SQLite gives its side files (-wal, -shm) the mode of the database file.
    if (auto restricted = base::MakeOwnerOnlyFile(path); !restricted) throw DatabaseError(restricted.Error());
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open still yields a handle, except when memory ran out. The message is copied
        // first because closing frees it.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    // Has to exist before CreateSchema, whose session takes a reference to it.
    cache_ = std::make_unique<StatementCache>(db_);
    CreateSchema();
}

Database::~Database() {
    // Statements go first: SQLite refuses to close a connection that still has unfinalized ones.
    cache_.reset();
    sqlite3_close(db_);
}

void Database::CreateSchema() {
    auto session = Open();
    // The server is the database's only user: holding its lock for good spares two file-lock
    // calls on every statement (and, in WAL mode, the shared-memory index).
    session.Exec("PRAGMA locking_mode=EXCLUSIVE");
    // Follows the locking mode on purpose: SQLite skips the shared-memory index when exclusive
    // mode is set before the first WAL access.
    session.Exec("PRAGMA journal_mode=WAL");
    // With WAL this syncs at checkpoints and not at each commit: a power cut may lose the latest
    // commits but does not corrupt the file.
    session.Exec("PRAGMA synchronous=NORMAL");
    session.Exec(SCHEMA);
}

void Database::Session::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocated this message, so it is copied and freed before the throw.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError("exec failed: " + message);
    }
}

// IMMEDIATE takes the write lock here, so a conflict shows up before any work is done. If it
// throws, no destructor runs and nothing is rolled back.
Database::Transaction::Transaction(Session& session) : session_(session) { session_.Exec("BEGIN IMMEDIATE"); }

Database::Transaction::~Transaction() {
    if (done_) return;
    // An exception leaving a destructor during unwinding would end the process, so a failed
    // rollback is logged instead.
    try {
        session_.Exec("ROLLBACK");
    } catch (const DatabaseError& e) {
        Log::Error(std::string("rollback failed: ") + e.what());
    }
}

void Database::Transaction::Commit() {
    session_.Exec("COMMIT");
    // Set after COMMIT succeeds; when it throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace studio
