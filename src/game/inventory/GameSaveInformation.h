#pragma once
// What the game tells the frame about its saves: the framework's "KLDatabase.db" only (the save
// builder drops the repeat of the path the frame adds itself); the game's own "GameDB" is not
// saved, the server holds the inventory. Save conflicts are not settled by the game.

#include "data/IGameSaveManager.h"

namespace game {

class GameSaveInformation : public kl::IGameSaveManager {
public:
    // "[ {id}, {data} ]\n" per preference row, in the store's order.
    std::string GetGameInformation() override;
    std::vector<std::string> GetFilesPathsToSave() override;
    // Rejected with NotImplementedException.
    async::Promise<kl::CloudSaveConflictResult> ResolveSaveConflict(const kl::ISaveFileHeader& local,
                                                                    const kl::ISaveFileHeader& remote) override;
};

}  // namespace game
