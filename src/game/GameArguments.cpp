/*
 * Fills a fresh kl::KLArguments with the game's own providers and the first scene's name; each
 * call makes new provider objects, so two argument sets share none.
 */
#include "game/GameArguments.h"

#include "game/inventory/DataMigrationMethods.h"
#include "game/inventory/GameSaveInformation.h"
#include "game/login/AudioGameProvider.h"

namespace game {

std::shared_ptr<kl::KLArguments> MakeGameArguments(std::string firstScene) {
    auto arguments = std::make_shared<kl::KLArguments>();
    arguments->GameFixturesProvider = std::make_shared<DataMigrationMethods>();
    arguments->GameSaveManager = std::make_shared<GameSaveInformation>();
    arguments->PlayerAudioConfigProvider = std::make_shared<AudioGameProvider>();
    // The name is taken as given, with no check.
    arguments->GameFirstScene = std::move(firstScene);
    return arguments;
}

}  // namespace game
