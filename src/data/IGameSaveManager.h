#pragma once
// What the game tells the frame about its saves.

#include <string>
#include <vector>

#include "data/CloudSaveConflictResult.h"
#include "data/SaveFile.h"
#include "platform/async/Promise.h"

namespace kl {

class IGameSaveManager {
public:
    virtual ~IGameSaveManager() = default;
    // A description of the current save, stored in the header and shown in a conflict.
    virtual std::string GetGameInformation() = 0;
    // Full paths of the game's data files.
    virtual std::vector<std::string> GetFilesPathsToSave() = 0;
    virtual async::Promise<CloudSaveConflictResult> ResolveSaveConflict(const ISaveFileHeader& local,
                                                                        const ISaveFileHeader& remote) = 0;
};

}  // namespace kl
