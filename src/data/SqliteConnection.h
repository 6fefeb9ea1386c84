#pragma once
// A thin owner of one SQLite connection and its prepared statements. Values always travel as
// bound parameters; identifiers that go into statement text are quoted with QuoteIdentifier.
// Failures throw SqliteError carrying SQLite's result code.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kl {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // SQLite's primary result code (SQLITE_NOTADB is 26, SQLITE_CORRUPT 11).
    int Code() const { return code_ & 0xff; }
    int ExtendedCode() const { return code_; }
    // The file is not a database, or its schema cannot be read.
    bool IsNotADatabase() const { return Code() == 26 || Code() == 11; }

private:
    int code_;
};

using SqlBlob = std::vector<std::uint8_t>;
// NULL, INTEGER, REAL, TEXT, BLOB.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, SqlBlob>;

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1.
    void Bind(int index, const SqlValue& value);
    // The same for text, without making a value of it.
    void BindText(int index, std::string_view text);
    void BindAll(std::span<const SqlValue> values);
    int ParameterCount() const;
    // True when a row is ready, false when the statement has finished.
    bool Step();
    // Ready to run again; bindings are kept.
    void Reset();
    void ClearBindings();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    bool ColumnIsNull(int column) const;
    std::int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    std::string ColumnText(int column) const;
    SqlBlob ColumnBlob(int column) const;
    SqlValue ColumnValue(int column) const;

private:
    [[noreturn]] void Fail(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteConnection {
public:
    // SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE.
    static constexpr int OPEN_READWRITE_CREATE = 6;

    // Opens (creating when missing) and reads the schema once, so a file that is not a database
    // fails here with SqliteError::IsNotADatabase rather than at the first query. The journal
    // stays SQLite's default rollback journal.
    explicit SqliteConnection(const std::string& path, int flags = OPEN_READWRITE_CREATE);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    const std::string& Path() const { return path_; }
    bool IsOpen() const { return db_ != nullptr; }
    // Closes at once; every statement must have been destroyed. Safe to call twice.
    void Close();

    SqliteStatement Prepare(std::string_view sql);
    // Runs one statement with its bound values, discarding rows; answers the rows changed.
    int Execute(std::string_view sql, std::span<const SqlValue> values = {});
    int Execute(std::string_view sql, std::initializer_list<SqlValue> values) {
        return Execute(sql, std::span<const SqlValue>(values.begin(), values.size()));
    }
    // Runs statement text without parameters (several statements allowed).
    void ExecuteScript(std::string_view sql);
    // The first column of the first row, or NULL when there is no row.
    SqlValue QueryScalar(std::string_view sql, std::initializer_list<SqlValue> values = {});

    void BeginTransaction();
    void Commit();
    // Never throws: a failed rollback is left to SQLite, which ends the transaction itself.
    void Rollback() noexcept;
    bool InTransaction() const;

    // Whether a table of this name has columns (bound through pragma_table_info).
    bool TableExists(std::string_view table);

    static std::string QuoteIdentifier(std::string_view name);
    sqlite3* Handle() const { return db_; }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

// Begins on construction; rolls back on destruction unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void Commit();

private:
    SqliteConnection& connection_;
    bool done_ = false;
};

}  // namespace kl
