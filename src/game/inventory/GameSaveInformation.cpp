/*
 * Supplies the save system with a text dump of the stored preferences and the path of the database
 * file to save. Conflict resolution answers with a rejected promise.
 */
#include "game/inventory/GameSaveInformation.h"

#include <filesystem>

#include "data/KLPlayerPrefs.h"
#include "frame/Extensions.h"
#include "game/NotImplementedException.h"
#include "platform/engine/Application.h"

namespace game {

std::string GameSaveInformation::GetGameInformation() {
    std::string information;
    for (const kl::KLUserPrefs& row : kl::KLPlayerPrefs::GetAllUserPrefs()) {
        // Rows are appended to one string, so without preferences the result is empty. A row with
        // id a and data 1 adds "[ a, 1 ]" and a line break.
        kl::Extensions::AppendFormatInvariant(information, "[ {0}, {1} ]\n", row.id, row.data);
    }
    return information;
}

std::vector<std::string> GameSaveInformation::GetFilesPathsToSave() {
    return {(std::filesystem::path(engine::Application::persistentDataPath()) / "KLDatabase.db").string()};
}

async::Promise<kl::CloudSaveConflictResult> GameSaveInformation::ResolveSaveConflict(const kl::ISaveFileHeader&,
                                                                                     const kl::ISaveFileHeader&) {
    // Neither header is read; the error reaches the caller through the promise, not as a throw.
    return async::Promise<kl::CloudSaveConflictResult>::Rejected(NotImplementedException());
}

}  // namespace game
