/*
 * Builds archives from the game's and the framework's files and puts such archives back. Both
 * directions use the same merged path list, so a restore accepts only files that a save by this
 * build would include. CreateSave announces itself, refuses to run during a transaction and hands
 * the paths to SaveFileBuilder. RestoreSave does its checks before announcing anything, then
 * closes the databases, replaces the files and reports the outcome only after the listeners have
 * been told.
 */
#include "data/KLSaveArchive.h"

#include <chrono>
#include <filesystem>
#include <set>

#include "data/KLPlayerPrefs.h"
#include "data/KLSqliteDatabase.h"
#include "data/SaveFileBuilder.h"
#include "data/SaveFileEncoder.h"
#include "data/SaveFileRestorer.h"
#include "frame/Extensions.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLAnalytics.h"
#include "frame/KLDebug.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// Gives one comparable spelling per path: "/d/x/../a.db" becomes "/d/a.db". The work is on the
// text alone, so the file need not exist, and symbolic links are not resolved.
std::string Normalised(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal().string(); }

DateTime UtcNow() {
    // Without a current engine the system clock stands in, so an archive can be made outside a
    // running engine.
    if (engine::Engine::Current() != nullptr) return DateTime::FromUtc(engine::Time::UtcNow());
    return DateTime::FromUtc(std::chrono::system_clock::now());
}

}  // namespace

KLSaveArchive::KLSaveArchive(std::vector<std::string> libraryFilePaths, std::shared_ptr<IGameSaveManager> saveManager,
                             std::shared_ptr<IFixtureVersionsProvider> versionsProvider, IdGenerator generateId,
                             std::string dataFolder)
    : libraryPaths(std::move(libraryFilePaths)),
      gameSaveManager(Extensions::ThrowIfNull(std::move(saveManager), "gameSaveManager")),
      fixtureVersions(Extensions::ThrowIfNull(std::move(versionsProvider), "fixtureVersionsProvider")),
      generateId_(Extensions::ThrowIfNull(std::move(generateId), "generateId")),
      dataFolder_(std::move(dataFolder)) {}

std::string KLSaveArchive::DataFolder() const {
    return dataFolder_.empty() ? engine::Application::persistentDataPath() : dataFolder_;
}

// Looks in the preferences first, then at an identifier whose write failed, and only then
// generates one. A stored value therefore wins and clears the unsaved one.
std::string KLSaveArchive::GetCurrentSaveId() {
    IPlayerPrefs& prefs = KLPlayerPrefs::Instance();
    std::string id;
    if (prefs.TryGet(CURRENT_SAVE_ID, id)) {
        unsavedId_.clear();
        return id;
    }
    if (!unsavedId_.empty()) return unsavedId_;
    id = generateId_();
    // A failed write is already logged; keeping the identifier stops every call from making
    // another one.
    if (!prefs.SetJson(CURRENT_SAVE_ID, KLJson(id).dump(), KLPrefsTypeName<std::string>())) unsavedId_ = id;
    return id;
}

// Each version may be equal to or lower than this build's, never higher. With a game version of 5,
// a header saying 5 passes and one saying 6 is refused, whatever the other two say.
bool KLSaveArchive::CheckCompatibility(const SaveFileHeader* header) {
    if (header == nullptr) return false;
    if (header->ArchiveFixtureVersion > SaveFileHeader::ARCHIVE_ENCODE_VERSION) return false;
    if (header->GameFixtureVersion > fixtureVersions->GameFixtureVersion()) return false;
    return header->LibraryFixtureVersion <= fixtureVersions->KLFixtureVersion();
}

std::vector<std::string> KLSaveArchive::MergePaths(const std::vector<std::string>& first,
                                                   const std::vector<std::string>& second) {
    std::vector<std::string> merged;
    std::set<std::string> seen;
    for (const auto* list : {&first, &second}) {
        for (const std::string& path : *list) {
            // Compares normalised paths but keeps the path as given. For example, {"/d/a.db"}
            // merged with {"/d/x/../a.db", "/d/b.db"} gives {"/d/a.db", "/d/b.db"}.
            if (seen.insert(Normalised(path)).second) merged.push_back(path);
        }
    }
    return merged;
}

std::vector<std::string> KLSaveArchive::FilesToSave() { return MergePaths(gameSaveManager->GetFilesPathsToSave(), libraryPaths); }

SaveFile KLSaveArchive::CreateSave() {
    const std::vector<std::string> gamePaths = gameSaveManager->GetFilesPathsToSave();
    // Raised before the transaction check, so the check sees the state the listeners leave behind.
    archiveStarting_.Raise();
    const std::vector<std::string> files = MergePaths(gamePaths, libraryPaths);
    // A database file copied in the middle of a write transaction could be inconsistent.
    if (KLSqliteDatabase::AnyInTransaction()) {
        throw InvalidOperationException("Cannot archive the saved files while a database transaction is open");
    }
    const std::string information = gameSaveManager->GetGameInformation();
    // GetCurrentSaveId may write a new identifier to the preferences. As an argument it finishes
    // before CreateSaveFile starts.
    return SaveFileBuilder::CreateSaveFile(files, fixtureVersions->GameFixtureVersion(), fixtureVersions->KLFixtureVersion(),
                                           information, GetCurrentSaveId(), UtcNow());
}

void KLSaveArchive::RestoreSave(const SaveFile& saveFile) {
    if (!CheckCompatibility(&saveFile.Header)) throw InvalidOperationException("Save file not compatible.");

    // Only the files this build saves, wherever the archive says they go.
    const std::string root = DataFolder();
    std::set<std::string> saved;
    for (const std::string& path : FilesToSave()) {
        // An empty relative path means the file does not lie under the root, which keeps it out of
        // the allowed set.
        if (!SaveFileEncoder::RelativeUnder(path, root).empty()) saved.insert(Normalised(path));
    }
    std::vector<std::pair<std::string, const SaveFileBytes*>> files;
    for (const std::string& path : saveFile.Header.FilesOrder) {
        auto bytes = saveFile.FilesInSave.find(path);
        const std::string normal = Normalised(path);
        // An entry needs both its bytes and a place in the allowed set. One that fails is skipped
        // with a warning, and the rest of the archive can still be restored.
        if (bytes == saveFile.FilesInSave.end() || !saved.contains(normal)) {
            Extensions::LogWarning(*this, "Save file entry {0} is not a file this build saves; it is not restored.", path);
            continue;
        }
        // The pointer refers to bytes inside saveFile, which must stay unchanged until
        // ReplaceFiles returns.
        files.emplace_back(normal, &bytes->second);
    }
    if (files.empty()) throw InvalidOperationException("Save file holds none of the files this build saves.");

    // Every refusal above throws before this point, so a rejected archive never triggers the
    // listeners' shutdown.
    saveRestoring_.Raise();
    std::exception_ptr failure;
    {
        // Nothing may hold or reopen a file while it is replaced.
        KLSqliteDatabase::OpenBlock block;
        // Runs with the block already in place; the other order would let a database reopen
        // between the closing and the replacement.
        KLSqliteDatabase::CloseAllForRestore();
        try {
            SaveFileRestorer(root).ReplaceFiles(files);
        } catch (const std::exception& e) {
            Extensions::LogError(*this, "Restoring the save failed; the earlier files are kept: {0}", std::string(e.what()));
            // Held rather than thrown at once, so that the block ends and SaveRestored is raised
            // first. Listeners that start up again can then open their databases even after a
            // failure.
            failure = std::current_exception();
        }
    }
    // An identifier kept from before the restore must not outlive it; the next GetCurrentSaveId
    // asks the preferences again.
    unsavedId_.clear();
    saveRestored_.Raise();
    if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<KLSaveArchive> KLSaveArchiveFactory::Create(std::shared_ptr<IGameSaveManager> gameSaveManager,
                                                            std::shared_ptr<IFixtureVersionsProvider> fixtureVersionsProvider,
                                                            std::vector<std::string> libraryFilePaths,
                                                            KLSaveArchive::IdGenerator generateId) {
    // The constructor requires a generator, so the default is filled in before it is called.
    if (!generateId) generateId = &KLAnalytics::GenerateUniqueString;
    return std::make_shared<KLSaveArchive>(std::move(libraryFilePaths), std::move(gameSaveManager),
                                           std::move(fixtureVersionsProvider), std::move(generateId));
}

}  // namespace kl
