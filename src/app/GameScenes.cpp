#include "app/GameScenes.h"

#include "platform/engine/SceneManager.h"

namespace app {

void RegisterGameScenes() {
    using engine::SceneManager;
    // Empty for now: the boot component and the first scene's services come with the game.
    SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel", [] {});
    SceneManager::AddToBuild("Assets/Scenes/Initialization/GameInitialization.moxel", [] {});
}

}  // namespace app
