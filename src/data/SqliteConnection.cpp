/*
 * Wraps SQLite's C calls so that handles are released by destructors and failed calls that matter
 * surface as SqliteError. Text passes through Prepare into a statement, which is bound, stepped
 * row by row and read by column; Execute and QueryScalar do that whole round in one call, while
 * ExecuteScript hands plain text straight to SQLite. Statements hold a raw pointer to the
 * connection, so they should be destroyed before it is closed. SqliteTransaction relies on the
 * connection's own autocommit state to know whether there is still something to roll back.
 */
#include "data/SqliteConnection.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

#include "platform/base/OwnerOnly.h"

namespace kl {

namespace {

// SQLite owns the error text and may replace it on the next call, so it is copied here at once.
// Without a connection only the general text for the code is available.
[[noreturn]] void Throw(sqlite3* db, int rc, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqliteError(db != nullptr ? sqlite3_extended_errcode(db) : rc, message);
}

}  // namespace

// --- SqliteStatement -----------------------------------------------------------------------------

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    if (db == nullptr) throw SqliteError(SQLITE_MISUSE, "The connection is closed");
    // The prepare call takes its length as an int, and a larger size would not survive the cast
    // below.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw SqliteError(SQLITE_TOOBIG, "Statement too long");
    // The explicit length means the view needs no terminating NUL. Only the first statement in the
    // text is compiled; ExecuteScript is for several.
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        Throw(db, rc, "prepare");
    }
    // Blank text or a lone comment compiles without error but gives no statement.
    if (statement_ == nullptr) throw SqliteError(SQLITE_MISUSE, "Empty statement");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// The source is left with null handles, so only one object finalises the statement; finalising
// null does nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this check, a self-assignment would finalise the very statement it is meant to keep.
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

void SqliteStatement::Fail(int rc) const { Throw(db_, rc, "statement"); }

void SqliteStatement::Bind(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    // The case numbers are positions in the SqlValue variant, so reordering its types means
    // changing these cases too.
    switch (value.index()) {
        case 0:
            rc = sqlite3_bind_null(statement_, index);
            break;
        case 1:
            rc = sqlite3_bind_int64(statement_, index, std::get<std::int64_t>(value));
            break;
        case 2:
            rc = sqlite3_bind_double(statement_, index, std::get<double>(value));
            break;
        case 3: {
            const auto& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the value may be gone before the
            // statement runs.
            rc = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case 4: {
            const auto& blob = std::get<SqlBlob>(value);
            rc = sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
            break;
        }
    }
    if (rc != SQLITE_OK) Fail(rc);
}

void SqliteStatement::BindText(int index, std::string_view text) {
    const int rc = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) Fail(rc);
}

void SqliteStatement::BindAll(std::span<const SqlValue> values) {
    // The count must match exactly, because SQLite would silently treat an unbound parameter as
    // NULL.
    if (static_cast<int>(values.size()) != ParameterCount()) {
        throw SqliteError(SQLITE_RANGE, "The statement takes " + std::to_string(ParameterCount()) + " values, " +
                                            std::to_string(values.size()) + " given");
    }
    // Values count from 0 and parameters from 1: values[0] goes to ?1.
    for (std::size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i) + 1, values[i]);
}

int SqliteStatement::ParameterCount() const { return sqlite3_bind_parameter_count(statement_); }

bool SqliteStatement::Step() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Everything but a row or the end is an error here, including SQLITE_BUSY when another
    // connection holds a lock.
    Fail(rc);
}

// The code returned by reset repeats the failure of the last step, which Step has already thrown.
void SqliteStatement::Reset() { sqlite3_reset(statement_); }
void SqliteStatement::ClearBindings() { sqlite3_clear_bindings(statement_); }

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(statement_); }
std::string SqliteStatement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(statement_, column);
    return name != nullptr ? name : "";
}
bool SqliteStatement::ColumnIsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
// SQLite converts as needed: text "12" reads as 12, and NULL as 0. Use ColumnIsNull to tell NULL
// from a real zero.
std::int64_t SqliteStatement::ColumnInt64(int column) const { return sqlite3_column_int64(statement_, column); }
double SqliteStatement::ColumnDouble(int column) const { return sqlite3_column_double(statement_, column); }

std::string SqliteStatement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // Asked for after the text, since fetching the text may convert the value and change its
    // length. Using the length also keeps any NUL inside the text.
    int size = sqlite3_column_bytes(statement_, column);
    return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

SqlBlob SqliteStatement::ColumnBlob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    // SQLite gives a null pointer for an empty blob as well as for NULL, so both come back empty;
    // ColumnValue tells them apart.
    return data != nullptr ? SqlBlob(data, data + size) : SqlBlob();
}

SqlValue SqliteStatement::ColumnValue(int column) const {
    // The type is read before the value, because a converting read can make it undefined. Each
    // getter then matches the stored type, so nothing is converted.
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            return ColumnInt64(column);
        case SQLITE_FLOAT:
            return ColumnDouble(column);
        case SQLITE_TEXT:
            return ColumnText(column);
        case SQLITE_BLOB:
            return ColumnBlob(column);
        default:
            return std::monostate{};
    }
}

// --- SqliteConnection ----------------------------------------------------------------------------

SqliteConnection::SqliteConnection(const std::string& path, int flags) : path_(path) {
    // The journal takes the database file's mode. A file that cannot be prepared is reported by
    // SQLite's own open below.
    if ((flags & SQLITE_OPEN_CREATE) != 0 && !path.empty() && path.front() != ':') {
        // Skipped for an empty path and for names such as ":memory:", which stand for no file of
        // that name.
        static_cast<void>(base::MakeOwnerOnlyFile(path));
    }
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // Built before the close, which frees the message. A failed open usually still leaves a
        // handle that has to be closed.
        SqliteError error(db_ != nullptr ? sqlite3_extended_errcode(db_) : rc,
                          std::string("open: ") + (db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    // Codes now carry detail above the low byte: a unique violation arrives as 2067, and Code()
    // gives 2067 & 0xff = 19, the plain constraint error.
    sqlite3_extended_result_codes(db_, 1);
    try {
        // Reading the schema is what tells a database from any other file.
        QueryScalar("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        Close();
        throw;
    }
}

SqliteConnection::~SqliteConnection() { Close(); }

void SqliteConnection::Close() {
    if (db_ == nullptr) return;
    // Autocommit is off exactly while a transaction is open, so unfinished work is undone before
    // closing.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // A statement still alive keeps the file open until it is finalised.
    if (sqlite3_close(db_) != SQLITE_OK) sqlite3_close_v2(db_);
    // From here Prepare and ExecuteScript throw "The connection is closed", and a second Close
    // returns at once.
    db_ = nullptr;
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql) { return SqliteStatement(db_, sql); }

int SqliteConnection::Execute(std::string_view sql, std::span<const SqlValue> values) {
    SqliteStatement statement = Prepare(sql);
    statement.BindAll(values);
    // Runs to the end even when rows come back, as a statement that returns rows may not have
    // finished its work at the first one.
    while (statement.Step()) {}
    // SQLite keeps this count from the latest INSERT, UPDATE or DELETE, so it says nothing about a
    // SELECT or a CREATE.
    return sqlite3_changes(db_);
}

void SqliteConnection::ExecuteScript(std::string_view sql) {
    if (db_ == nullptr) throw SqliteError(SQLITE_MISUSE, "The connection is closed");
    // sqlite3_exec needs a terminating NUL, which a view does not promise.
    std::string text(sql);
    char* error = nullptr;
    // Stops at the first statement that fails; outside a transaction, the ones before it keep
    // their effect.
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errstr(rc);
        // The message was allocated by SQLite and has to be freed by it, after the copy above.
        sqlite3_free(error);
        throw SqliteError(sqlite3_extended_errcode(db_), "exec: " + message);
    }
}

SqlValue SqliteConnection::QueryScalar(std::string_view sql, std::initializer_list<SqlValue> values) {
    SqliteStatement statement = Prepare(sql);
    statement.BindAll(std::span<const SqlValue>(values.begin(), values.size()));
    if (!statement.Step()) return std::monostate{};
    // The value is an owned copy, so it outlives the statement, which is finalised on return.
    return statement.ColumnValue(0);
}

// A plain BEGIN takes no lock until the first read or write, and it fails inside an open
// transaction, so transactions do not nest.
void SqliteConnection::BeginTransaction() { ExecuteScript("BEGIN"); }
void SqliteConnection::Commit() { ExecuteScript("COMMIT"); }

void SqliteConnection::Rollback() noexcept {
    // Some errors make SQLite roll back by itself; the check avoids a second ROLLBACK. It calls
    // sqlite3_exec directly because ExecuteScript throws, and this runs in a destructor.
    if (db_ != nullptr && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteConnection::InTransaction() const { return db_ != nullptr && !sqlite3_get_autocommit(db_); }

bool SqliteConnection::TableExists(std::string_view table) {
    SqlValue count = QueryScalar("SELECT count(*) FROM pragma_table_info(?1)", {std::string(table)});
    return std::holds_alternative<std::int64_t>(count) && std::get<std::int64_t>(count) > 0;
}

std::string SqliteConnection::QuoteIdentifier(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('"');
    for (char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// --- SqliteTransaction ---------------------------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) { connection_.BeginTransaction(); }

SqliteTransaction::~SqliteTransaction() {
    if (!done_) connection_.Rollback();
}

void SqliteTransaction::Commit() {
    connection_.Commit();
    // Set only after COMMIT succeeds; if it throws, for instance because the database is busy, the
    // destructor still rolls back.
    done_ = true;
}

}  // namespace kl
