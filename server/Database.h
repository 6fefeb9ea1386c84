#pragma once
// The server's state: one SQLite connection behind one mutex. Every use goes through a Session,
// which holds the lock for its life, so request threads never interleave inside a change.
// Statements are prepared once per SQL text and reused: parsing SQL on every request would cost
// more than running it.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace studio {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StatementCache;

// A prepared statement lent by its session; it goes back to the cache, reset, when dropped, and
// must not outlive the session it came from.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement, StatementCache* cache, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    Statement& Bind(int index, std::string_view value);
    Statement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    Statement& BindNull(int index);
    Statement& Bind(int index, const std::optional<std::string>& value);

    // True while there is a row to read.
    bool Step();
    // Runs a statement that yields no rows.
    void Run();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::optional<std::string> OptionalText(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    StatementCache* cache_ = nullptr;
    std::string_view sql_;
};

// Prepared statements by SQL text, idle ones ready to lend. Used under the database lock only.
class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    Statement Lend(std::string_view sql);
    void Give(std::string_view sql, sqlite3_stmt* statement);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    sqlite3* db_;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, Hash, std::equal_to<>> idle_;
};

class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    class Session {
    public:
        explicit Session(Database& database) : lock_(database.mutex_), db_(database.db_), cache_(*database.cache_) {}
        Statement Prepare(std::string_view sql) { return cache_.Lend(sql); }
        void Exec(const char* sql);
        int64_t Changes() const { return sqlite3_changes64(db_); }

    private:
        std::unique_lock<std::mutex> lock_;
        sqlite3* db_;
        StatementCache& cache_;
    };

    // Begins an immediate transaction; rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(Session& session);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit();

    private:
        Session& session_;
        bool done_ = false;
    };

    Session Open() { return Session(*this); }

private:
    void CreateSchema();

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<StatementCache> cache_;
};

}  // namespace studio
