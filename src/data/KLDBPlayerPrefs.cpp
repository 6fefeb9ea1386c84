/*
 * Stores each preference as a row of id, JSON text and type name, and asks the accessor for the
 * database again on every call. Reads catch exceptions, log them and answer as for missing data.
 * SetJson and DeleteValue have no catch, so an exception thrown there reaches the caller.
 */
#include "data/KLDBPlayerPrefs.h"

#include "data/LibraryDatabase.h"
#include "frame/ArgumentException.h"

namespace kl {

KLDBPlayerPrefs::KLDBPlayerPrefs() : KLDBPlayerPrefs(LibraryDatabaseStore) {}

KLDBPlayerPrefs::KLDBPlayerPrefs(KLDatabaseAccessor database) : database_(std::move(database)) {
    // An empty function is refused at once; called later it would throw bad_function_call, which
    // the reads would log as a failed read.
    if (!database_) throw ArgumentNullException("database");
}

bool KLDBPlayerPrefs::SetJson(const std::string& id, const std::string& jsonText, const std::string& typeName) {
    KLUserPrefs row;
    row.id = id;
    row.data = jsonText;
    row.objectFullNameType = typeName;
    return database_().InsertData(row);
}

// A database that cannot be read answers as if the value were missing, so start-up goes on.
std::optional<std::string> KLDBPlayerPrefs::GetJson(const std::string& id) {
    // Built once for all instances; it asks for the data column alone, so the stored type name
    // plays no part in a read.
    static const std::string select = KLSqliteDatabase::SelectByKeySql<KLUserPrefs>("data");
    try {
        return database_().QueryTextByKey(select, KLRecord<KLUserPrefs>::TABLE, id);
    } catch (const std::exception& e) {
        data_log::Error(LogSource(), "Cannot read " + id + ": " + e.what());
        return std::nullopt;
    }
}

void KLDBPlayerPrefs::DeleteValue(const std::string& id) { database_().DeleteValue<KLUserPrefs>(id); }

// False can also mean that the read failed, so it does not prove that the id is unused.
bool KLDBPlayerPrefs::HasKey(const std::string& id) {
    try {
        return database_().HasKey<KLUserPrefs>(id);
    } catch (const std::exception& e) {
        data_log::Error(LogSource(), "Cannot read " + id + ": " + e.what());
        return false;
    }
}

std::vector<KLUserPrefs> KLDBPlayerPrefs::GetAllUserPrefs() {
    try {
        KLSqliteDatabase& database = database_();
        // GetTable throws on a missing table; asking first gives an empty list with no error
        // logged.
        if (!database.HasTable<KLUserPrefs>()) return {};
        return database.GetTable<KLUserPrefs>();
    } catch (const std::exception& e) {
        data_log::Error(LogSource(), std::string("Cannot read the preferences: ") + e.what());
        return {};
    }
}

}  // namespace kl
