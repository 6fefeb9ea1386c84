#pragma once
// The base of a local database: an engine component that owns one database file and its one
// connection. It opens the file when it wakes (creating the file and its folder when missing) and
// closes it at once when destroyed. One table per row type (see KLRecord.h).
//
//   class GameDatabase : public kl::KLDatabase {
//       std::string DatabaseName() const override { return "GameDB"; }
//   protected:
//       void CreateDB() override { CreateTable<OwnedStickerDAO>(); }
//   };
//   auto* db = go->AddComponent<GameDatabase>();      // opens <persistent data>/GameDB.db
//   db->InsertData(std::vector<OwnedStickerDAO>{...}); // one transaction; false on failure (logged)
//
// CreateDB runs after every open, so tables are created with CREATE TABLE IF NOT EXISTS: a file
// that exists without its tables (left empty by a crash, older, or restored) gets them too.
// IsNewDatabase tells whether this open created the file. A file that is not a database is moved
// aside ("<file>.damaged-N"), logged, and replaced by a new one. Failures are logged on behalf of
// the component ("[GameDatabase] ...") and answered with false or an empty list.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/KLSqliteDatabase.h"
#include "platform/engine/Component.h"

namespace kl {

class KLDatabase : public engine::Behaviour {
public:
    static constexpr std::string_view ERROR_ON_SAVE_TEMPLATE = KLSqliteDatabase::ERROR_ON_SAVE_TEMPLATE;
    static constexpr std::string_view ERROR_ON_CREATE_TEMPLATE = KLSqliteDatabase::ERROR_ON_CREATE_TEMPLATE;
    static constexpr std::string_view ERROR_ON_DELETE_ALL_TEMPLATE = KLSqliteDatabase::ERROR_ON_DELETE_ALL_TEMPLATE;

    ~KLDatabase() override;

    // Closes the connection at once.
    virtual void Dispose();
    // The file's base name, without ".db".
    virtual std::string DatabaseName() const = 0;
    // Whether the file lies in the packaged-files folder instead of the persistent data folder.
    virtual bool InStreamingAssets() const { return false; }

    // Opens the database. A subclass that extends it must call it first.
    void Awake() override;
    void OnDestroy() override;

    // Full path of the file; set when the component wakes.
    const std::string& DBPath() const { return dbPath_; }
    bool IsOpen() const { return store_ != nullptr && store_->IsOpen(); }

    // One transaction each: create table T when missing, then insert-or-replace (or delete all).
    template <KLRecordType T>
    bool InsertData(const T& row) {
        return store_ != nullptr ? store_->InsertData(row) : NotAwake();
    }
    template <KLRecordType T>
    bool InsertData(const std::vector<T>& rows) {
        return store_ != nullptr ? store_->InsertData(rows) : NotAwake();
    }
    template <KLRecordType T>
    bool ClearTable() {
        return store_ != nullptr ? store_->ClearTable<T>() : NotAwake();
    }
    // Every row of T. Throws SqliteError when the table is missing or the file is not open.
    template <KLRecordType T>
    std::vector<T> GetTable() {
        return Store().GetTable<T>();
    }

    // The file with its connection and row operations.
    KLSqliteDatabase& Store();

protected:
    // Creates the tables; runs after every open.
    virtual void CreateDB() = 0;
    // Whether the open that just ran created the file (for "created" log lines).
    bool IsNewDatabase() const { return store_ != nullptr && store_->IsNewFile(); }

    template <KLRecordType T>
    bool HasTable() {
        return Store().HasTable<T>();
    }
    // Outside any transaction; a failure is logged with ERROR_ON_CREATE_TEMPLATE.
    template <KLRecordType T>
    void CreateTable() {
        Store().CreateTable<T>();
    }
    // The one connection, for a subclass's own statements and transactions. Throws SqliteError
    // when it is not open.
    SqliteConnection& connection() { return Store().Connection(); }

private:
    bool NotAwake() const;

    std::string dbPath_;
    std::unique_ptr<KLSqliteDatabase> store_;
};

}  // namespace kl
