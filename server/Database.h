#pragma once
// The server's state: one SQLite connection behind one mutex. Every use goes through a Session,
// which holds the lock for its life, so request threads never interleave inside a change.

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace studio {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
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
};

class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    class Session {
    public:
        explicit Session(Database& database) : lock_(database.mutex_), db_(database.db_) {}
        Statement Prepare(std::string_view sql) { return Statement(db_, sql); }
        void Exec(const char* sql);
        int64_t Changes() const { return sqlite3_changes64(db_); }

    private:
        std::unique_lock<std::mutex> lock_;
        sqlite3* db_;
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
};

}  // namespace studio
