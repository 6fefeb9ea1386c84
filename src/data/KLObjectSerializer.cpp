/*
 * Converts between JSON and text, and stores text by key as KLObjectToDisk rows. Reads and writes
 * obtain the database by calling the accessor anew, so the object keeps no reference to a database
 * itself. Saves pass on the result of InsertData, while LoadText turns a read failure into a
 * missing value.
 */
#include "data/KLObjectSerializer.h"

#include "data/LibraryDatabase.h"
#include "frame/ArgumentException.h"

namespace kl {

KLObjectSerializer& KLObjectSerializer::Instance() {
    static KLObjectSerializer instance;
    return instance;
}

KLObjectSerializer::KLObjectSerializer() : KLObjectSerializer(LibraryDatabaseStore) {}

KLObjectSerializer::KLObjectSerializer(KLDatabaseAccessor database) : database_(std::move(database)) {
    // An accessor is a callable, so an empty one is refused here rather than at the first save or
    // load.
    if (!database_) throw ArgumentNullException("database");
}

std::string KLObjectSerializer::WriteJson(const KLJson& document) { return document.dump(); }

KLJson KLObjectSerializer::ReadJson(std::string_view text) { return KLJson::parse(text); }

bool KLObjectSerializer::SaveText(const std::string& key, const std::string& text) {
    KLObjectToDisk row;
    row.id = key;
    row.data = text;
    return database_().InsertData(row);
}

bool KLObjectSerializer::SaveTexts(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<KLObjectToDisk> rows;
    rows.reserve(entries.size());
    for (const auto& [key, text] : entries) {
        KLObjectToDisk row;
        row.id = key;
        row.data = text;
        rows.push_back(std::move(row));
    }
    // The rows are gathered first so that a single InsertData call takes the whole batch; calling
    // SaveText in a loop would lose that grouping.
    return database_().InsertData(rows);
}

// A database that cannot be read answers as if nothing were saved, so start-up goes on.
std::optional<std::string> KLObjectSerializer::LoadText(const std::string& key) {
    try {
        std::optional<KLObjectToDisk> row = database_().LoadById<KLObjectToDisk>(key);
        if (!row) return std::nullopt;
        return std::move(row->data);
    } catch (const std::exception& e) {
        data_log::Error(LogSource(), "Cannot read " + key + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace kl
