/*
 * Ties a database file to the life of an engine component: Awake works out the path, builds the
 * store once and opens it, and OnDestroy closes it through Dispose. Until Awake has run there is
 * no store; the write templates then log and return false, while Store() throws.
 */
#include "data/KLDatabase.h"

#include <filesystem>

#include "data/SaveFileRestorer.h"
#include "platform/engine/Application.h"
#include "platform/engine/TypeName.h"

namespace kl {

KLDatabase::~KLDatabase() = default;

void KLDatabase::Awake() {
    const std::string folder =
        InStreamingAssets() ? engine::Application::streamingAssetsPath() : engine::Application::persistentDataPath();
    dbPath_ = (std::filesystem::path(folder) / (DatabaseName() + ".db")).string();
    if (store_ == nullptr) {
        // Built here and not in the constructor, because DatabaseName and CreateDB are pure
        // virtual and need the finished subclass.
        store_ = std::make_unique<KLSqliteDatabase>(DatabaseName(), engine::RuntimeTypeName(*this),
                                                    [this](KLSqliteDatabase&) { CreateDB(); });
    }
    // A restore of saved files that a crash cut short is finished before any of them is read.
    if (!InStreamingAssets()) SaveFileRestorer(engine::Application::persistentDataPath()).RecoverInterrupted();
    store_->Open(dbPath_);
}

void KLDatabase::OnDestroy() { Dispose(); }

void KLDatabase::Dispose() {
    if (store_ == nullptr) {
        data_log::Warning(engine::RuntimeTypeName(*this), "Cant close a null connection with: " + dbPath_);
        return;
    }
    // The closed store object is kept, so a later Awake opens it again instead of building
    // another.
    store_->Close();
}

KLSqliteDatabase& KLDatabase::Store() {
    if (store_ == nullptr) throw SqliteError(21 /* SQLITE_MISUSE */, "DB " + DatabaseName() + " has not woken");
    return *store_;
}

bool KLDatabase::NotAwake() const {
    data_log::Error(engine::RuntimeTypeName(*this), "DB " + DatabaseName() + " has not woken; nothing is written");
    return false;
}

}  // namespace kl
