#pragma once
// One local database file with its one connection, and the typed, transactional row operations of
// the framework's databases. KLDatabase (the engine component) owns one of these; on its own it
// is a plain object, usable without the engine.
//
// Opening creates the file (and its folder) when missing, runs the owner's table creation on every
// open (CREATE TABLE IF NOT EXISTS, so an old, empty or restored file gets its tables), and moves a
// file that is not a database aside, logs it and starts a new one. Write failures are logged on
// behalf of the owner and answered with false; nothing of a failed transaction stays.
//
// Reads and writes by key run one prepared statement each: whether a table exists is asked only
// when that statement fails (a table dropped since the open reads as empty, and the next write
// creates it again).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data/DataLog.h"
#include "data/KLRecord.h"
#include "data/SqliteConnection.h"
#include "frame/Extensions.h"

namespace kl {

class KLSqliteDatabase {
public:
    static constexpr std::string_view ERROR_ON_SAVE_TEMPLATE = "DB {0} can't save: {1} with error: {2}";
    static constexpr std::string_view ERROR_ON_CREATE_TEMPLATE = "DB {0} can't create: {1} with error: {2}";
    static constexpr std::string_view ERROR_ON_DELETE_ALL_TEMPLATE = "can't clear DB {0}, with error: {1}";

    // databaseName goes into the error texts; logSource is the owner's type name for the "[X]"
    // prefix; createTables runs after every open.
    KLSqliteDatabase(std::string databaseName, std::string logSource, std::function<void(KLSqliteDatabase&)> createTables = {});
    ~KLSqliteDatabase();
    KLSqliteDatabase(const KLSqliteDatabase&) = delete;
    KLSqliteDatabase& operator=(const KLSqliteDatabase&) = delete;

    // Opens the file at path. False when it could not be opened (logged); the database then
    // answers every write with false.
    bool Open(const std::string& path);
    // Closes the connection at once.
    void Close();
    bool IsOpen() const { return connection_ != nullptr; }
    // Whether the last open created the file (or replaced one that was not a database).
    bool IsNewFile() const { return isNewFile_; }
    const std::string& Path() const { return path_; }
    const std::string& DatabaseName() const { return databaseName_; }
    const std::string& LogSource() const { return logSource_; }

    // The open connection, reopened first when a restore closed it. Throws SqliteError when
    // there is none.
    SqliteConnection& Connection();

    template <KLRecordType T>
    bool InsertData(const T& row);
    template <KLRecordType T>
    bool InsertData(const std::vector<T>& rows);
    template <KLRecordType T>
    bool ClearTable();
    // All rows of T. Throws SqliteError when the table is missing.
    template <KLRecordType T>
    std::vector<T> GetTable();
    template <KLRecordType T>
    bool HasTable();
    // Outside any transaction; a failure is logged with ERROR_ON_CREATE_TEMPLATE.
    template <KLRecordType T>
    void CreateTable();
    // Runs a query with bound values and maps its rows to T. Throws SqliteError.
    template <KLRecordType T>
    std::vector<T> Query(std::string_view sql, std::span<const SqlValue> values = {});

    // --- look-ups by text key (rows whose primary key is text) ---------------------------------
    // False when the table is missing; else whether a row has exactly this key.
    template <KLRecordType T>
    bool HasKey(const std::string& id);
    // None when the table is missing or no row has exactly this key.
    template <KLRecordType T>
    std::optional<T> LoadById(const std::string& id);
    // One transaction: deletes the row with this key. A missing table or row only warns and
    // rolls back; a failing delete rolls back and throws.
    template <KLRecordType T>
    void DeleteValue(const std::string& id);
    // "SELECT <column> FROM <table of T> WHERE <key> = ?1 LIMIT 1", identifiers quoted.
    template <KLRecordType T>
    static std::string SelectByKeySql(std::string_view column);
    // Runs such a statement (prepared once): its first column as text, or none when the table or
    // the row is missing.
    std::optional<std::string> QueryTextByKey(const std::string& sql, std::string_view table, const std::string& id);

    // Runs body inside one transaction: committed when it returns, rolled back when it throws
    // (the failure is rethrown).
    template <class F>
    void InTransaction(F&& body);

    // --- restore support ---------------------------------------------------------------------
    // Closes every open database of the process at once (their owners reopen on next use).
    static void CloseAllForRestore();
    // While one of these lives, no database of the process can open its file.
    class OpenBlock {
    public:
        OpenBlock();
        ~OpenBlock();
        OpenBlock(const OpenBlock&) = delete;
        OpenBlock& operator=(const OpenBlock&) = delete;
    };
    static bool IsOpenBlocked();
    // Whether some open database of the process is inside a transaction.
    static bool AnyInTransaction();

    // Where a file that is not a database is moved: the first free "<path>.damaged-N".
    static std::string DamagedFilePath(const std::string& path);

private:
    // A statement of fixed text, prepared once per connection and reset when the lease ends.
    class Lease {
    public:
        explicit Lease(SqliteStatement& statement) : statement_(statement) {}
        ~Lease() {
            statement_.Reset();
            statement_.ClearBindings();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        SqliteStatement& operator*() const { return statement_; }
        SqliteStatement* operator->() const { return &statement_; }

    private:
        SqliteStatement& statement_;
    };
    Lease Cached(const std::string& sql);
    // Tables seen to exist are remembered until the schema changes.
    bool TableExists(std::string_view table);
    // Runs a keyed statement of fixed text and reads the first row with read(statement); none
    // when there is no row or no table (asked only when the statement fails).
    template <class Read>
    auto LookUp(const std::string& sql, std::string_view table, const std::string& id, Read&& read)
        -> std::optional<decltype(read(std::declval<SqliteStatement&>()))>;
    // After a failure: true when the table is missing (the failed statement is forgotten).
    bool TableMissing(const std::string& sql, std::string_view table);

    template <KLRecordType T>
    static std::string Describe(const T& row);
    template <KLRecordType T>
    static std::string Describe(const std::vector<T>&) {
        return "std::vector<" + std::string(KLRecord<T>::TABLE) + ">";
    }
    template <KLRecordType T, class Rows>
    bool Save(const Rows& rows, std::string_view description);
    void LogError(std::string_view message) const { data_log::Error(logSource_, message); }

    std::string databaseName_;
    std::string logSource_;
    std::function<void(KLSqliteDatabase&)> createTables_;
    std::string path_;
    std::unique_ptr<SqliteConnection> connection_;
    bool isNewFile_ = false;
    bool closedForRestore_ = false;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
    std::unordered_set<std::string> knownTables_;
    std::int64_t knownSchemaVersion_ = -1;
};

template <class T>
concept KLHasToString = requires(const T& value) {
    { value.ToString() } -> std::convertible_to<std::string>;
};

template <KLRecordType T>
std::string KLSqliteDatabase::Describe(const T& row) {
    if constexpr (KLHasToString<T>) {
        return row.ToString();
    } else {
        (void)row;
        return std::string(KLRecord<T>::TABLE);
    }
}

template <class F>
void KLSqliteDatabase::InTransaction(F&& body) {
    SqliteConnection& connection = Connection();
    SqliteTransaction transaction(connection);
    body(connection);
    transaction.Commit();
}

template <KLRecordType T, class Rows>
bool KLSqliteDatabase::Save(const Rows& rows, std::string_view description) {
    try {
        static const std::string create = KLCreateTableSql<T>();
        static const std::string insertSql = KLInsertOrReplaceSql<T>();
        InTransaction([&](SqliteConnection& connection) {
            auto insertAll = [&] {
                Lease insert = Cached(insertSql);
                for (const T& row : rows) {
                    KLBindRecord(*insert, row);
                    insert->Step();
                    insert->Reset();
                }
            };
            try {
                insertAll();
            } catch (const SqliteError&) {
                // The table went since the open (nothing was written): make it and write again.
                if (!TableMissing(insertSql, KLRecord<T>::TABLE)) throw;
                connection.ExecuteScript(create);
                insertAll();
            }
        });
        return true;
    } catch (const std::exception& e) {
        LogError(Extensions::FormatInvariant(ERROR_ON_SAVE_TEMPLATE, databaseName_, description, e.what()));
        return false;
    }
}

template <KLRecordType T>
bool KLSqliteDatabase::InsertData(const T& row) {
    return Save<T>(std::span<const T>(&row, 1), Describe(row));
}

template <KLRecordType T>
bool KLSqliteDatabase::InsertData(const std::vector<T>& rows) {
    return Save<T>(rows, Describe(rows));
}

template <KLRecordType T>
bool KLSqliteDatabase::ClearTable() {
    try {
        InTransaction([this](SqliteConnection& connection) {
            static const std::string deleteAll = "DELETE FROM " + KLQuotedTable<T>();
            try {
                Cached(deleteAll)->Step();
            } catch (const SqliteError&) {
                // Nothing to clear; the table is there afterwards, as after any write.
                if (!TableMissing(deleteAll, KLRecord<T>::TABLE)) throw;
                connection.ExecuteScript(KLCreateTableSql<T>());
            }
        });
        return true;
    } catch (const std::exception& e) {
        LogError(Extensions::FormatInvariant(ERROR_ON_DELETE_ALL_TEMPLATE, databaseName_, e.what()));
        return false;
    }
}

template <KLRecordType T>
std::vector<T> KLSqliteDatabase::GetTable() {
    return Query<T>(KLSelectAllSql<T>());
}

template <KLRecordType T>
bool KLSqliteDatabase::HasTable() {
    return TableExists(KLRecord<T>::TABLE);
}

template <KLRecordType T>
void KLSqliteDatabase::CreateTable() {
    try {
        Connection().ExecuteScript(KLCreateTableSql<T>());
    } catch (const std::exception& e) {
        LogError(Extensions::FormatInvariant(ERROR_ON_CREATE_TEMPLATE, databaseName_, KLRecord<T>::TABLE, e.what()));
    }
}

template <class Read>
auto KLSqliteDatabase::LookUp(const std::string& sql, std::string_view table, const std::string& id, Read&& read)
    -> std::optional<decltype(read(std::declval<SqliteStatement&>()))> {
    try {
        Lease statement = Cached(sql);
        statement->BindText(1, id);
        if (!statement->Step()) return std::nullopt;
        return read(*statement);
    } catch (const SqliteError&) {
        if (TableMissing(sql, table)) return std::nullopt;
        throw;
    }
}

template <KLRecordType T>
std::string KLSqliteDatabase::SelectByKeySql(std::string_view column) {
    return "SELECT " + SqliteConnection::QuoteIdentifier(column) + " FROM " + KLQuotedTable<T>() + " WHERE " +
           SqliteConnection::QuoteIdentifier(KLPrimaryKeyName<T>()) + " = ?1 LIMIT 1";
}

template <KLRecordType T>
bool KLSqliteDatabase::HasKey(const std::string& id) {
    static const std::string sql = SelectByKeySql<T>(KLPrimaryKeyName<T>());
    return LookUp(sql, KLRecord<T>::TABLE, id, [](SqliteStatement&) { return true; }).has_value();
}

template <KLRecordType T>
std::optional<T> KLSqliteDatabase::LoadById(const std::string& id) {
    static const std::string sql =
        KLSelectAllSql<T>() + " WHERE " + SqliteConnection::QuoteIdentifier(KLPrimaryKeyName<T>()) + " = ?1 LIMIT 1";
    return LookUp(sql, KLRecord<T>::TABLE, id, [](SqliteStatement& select) { return KLRowReader<T>(select).Read(select); });
}

template <KLRecordType T>
void KLSqliteDatabase::DeleteValue(const std::string& id) {
    SqliteConnection& connection = Connection();
    SqliteTransaction transaction(connection);
    if (!connection.TableExists(KLRecord<T>::TABLE)) {
        data_log::Warning(logSource_, "There is no such table to delete the element id: " + id);
        return;
    }
    const std::string where = " WHERE " + SqliteConnection::QuoteIdentifier(KLPrimaryKeyName<T>()) + " = ?1";
    SqlValue count = connection.QueryScalar("SELECT count(*) FROM " + KLQuotedTable<T>() + where, {id});
    if (!std::holds_alternative<std::int64_t>(count) || std::get<std::int64_t>(count) == 0) {
        data_log::Warning(logSource_, "There is no such element in the table to be deleted");
        return;
    }
    connection.Execute("DELETE FROM " + KLQuotedTable<T>() + where, {id});
    transaction.Commit();
}

template <KLRecordType T>
std::vector<T> KLSqliteDatabase::Query(std::string_view sql, std::span<const SqlValue> values) {
    SqliteStatement statement = Connection().Prepare(sql);
    statement.BindAll(values);
    return KLReadRows<T>(statement);
}

}  // namespace kl
