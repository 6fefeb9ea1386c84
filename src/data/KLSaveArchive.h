#pragma once
// The save-archive module: builds archives of the player's data files and restores them, and
// owns this installation's save identifier ("kl_currentSaveId").
//
// A restore writes only the files this build saves (the game's list and the framework's), each
// checked to lie under the data folder. It raises SaveRestoring (the frame shuts down), closes
// every database connection at once, replaces the files as one step (SaveFileRestorer), and
// raises SaveRestored (the frame relaunches) whether the writing succeeded or not; a failure is
// then rethrown with the old files still in place.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/IFixturesProvider.h"
#include "data/IGameSaveManager.h"
#include "data/ISaveArchive.h"
#include "data/KLDataKeys.h"
#include "frame/DateTime.h"
#include "frame/IKLAppComponent.h"

namespace kl {

class KLSaveArchive : public ISaveArchive, public IKLAppComponent {
public:
    static constexpr const char* CURRENT_SAVE_ID = KLDataKeys::CURRENT_SAVE_ID;

    using IdGenerator = std::function<std::string()>;

    // libraryFilePaths: the framework's files (the framework database's path). The save manager
    // and the versions provider are required (ArgumentNullException "gameSaveManager",
    // "fixtureVersionsProvider"). generateId makes a new save identifier; dataFolder is the
    // folder every saved file lies under (the persistent data folder when empty).
    KLSaveArchive(std::vector<std::string> libraryFilePaths, std::shared_ptr<IGameSaveManager> gameSaveManager,
                  std::shared_ptr<IFixtureVersionsProvider> fixtureVersionsProvider, IdGenerator generateId,
                  std::string dataFolder = {});

    async::Event<>& ArchiveStarting() override { return archiveStarting_; }
    async::Event<>& SaveRestoring() override { return saveRestoring_; }
    async::Event<>& SaveRestored() override { return saveRestored_; }

    std::string GetCurrentSaveId() override;
    bool CheckCompatibility(const SaveFileHeader* header) override;
    void RestoreSave(const SaveFile& saveFile) override;
    SaveFile CreateSave() override;

    // The files an archive of this build holds: the game's, then the framework's, each once
    // (repeats dropped by normalised absolute path, the first one kept).
    std::vector<std::string> FilesToSave();
    std::string DataFolder() const;

    // Ready at once; no notification concerns it.
    void Initialize() override {}
    bool Initialized() const override { return true; }

private:
    static std::vector<std::string> MergePaths(const std::vector<std::string>& first, const std::vector<std::string>& second);

    std::vector<std::string> libraryPaths;
    std::shared_ptr<IGameSaveManager> gameSaveManager;
    std::shared_ptr<IFixtureVersionsProvider> fixtureVersions;
    IdGenerator generateId_;
    std::string dataFolder_;
    // A made identifier whose write failed: answered again rather than making a new one.
    std::string unsavedId_;
    async::Event<> archiveStarting_;
    async::Event<> saveRestoring_;
    async::Event<> saveRestored_;
};

class KLSaveArchiveFactory {
public:
    // Save identifiers come from KLAnalytics::GenerateUniqueString unless another generator is given.
    static std::shared_ptr<KLSaveArchive> Create(std::shared_ptr<IGameSaveManager> gameSaveManager,
                                                 std::shared_ptr<IFixtureVersionsProvider> fixtureVersionsProvider,
                                                 std::vector<std::string> libraryFilePaths,
                                                 KLSaveArchive::IdGenerator generateId = nullptr);
};

}  // namespace kl
