#include "game/GameArguments.h"

#include "data/IFixturesProvider.h"
#include "data/IGameSaveManager.h"
#include "frame/IPlayerAudioConfigProvider.h"

namespace game {
namespace {

class NoFixtures final : public kl::IFixturesProvider {
public:
    std::int32_t TargetVersion() override { return 0; }
    std::map<std::int32_t, kl::FixtureAction> GetFixturesByVersion() override { return {}; }
};

class NoSavedFiles final : public kl::IGameSaveManager {
public:
    std::string GetGameInformation() override { return {}; }
    std::vector<std::string> GetFilesPathsToSave() override { return {}; }
    async::Promise<kl::CloudSaveConflictResult> ResolveSaveConflict(const kl::ISaveFileHeader&,
                                                                    const kl::ISaveFileHeader&) override {
        return async::Promise<kl::CloudSaveConflictResult>::Resolved(kl::CloudSaveConflictResult{});
    }
};

class DefaultAudioSettings final : public kl::IPlayerAudioConfigProvider {
public:
    bool IsSoundFXEnabled() override { return false; }
    bool IsMusicEnabled() override { return false; }
};

}  // namespace

std::shared_ptr<kl::KLArguments> MakeGameArguments(std::string firstScene) {
    auto arguments = std::make_shared<kl::KLArguments>();
    arguments->GameFixturesProvider = std::make_shared<NoFixtures>();
    arguments->GameSaveManager = std::make_shared<NoSavedFiles>();
    arguments->PlayerAudioConfigProvider = std::make_shared<DefaultAudioSettings>();
    arguments->GameFirstScene = std::move(firstScene);
    return arguments;
}

}  // namespace game
