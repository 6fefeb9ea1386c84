#pragma once
// The boot scene's start-up component: builds the game's KLArguments and starts the frame. Until
// the game's own boot component arrives, the game's side is empty: no migrations, no files to
// save, sounds and music off, and the placeholder first scene.

#include <memory>

#include "frame/KLSingleton.h"
#include "hub/KLArguments.h"
#include "platform/engine/Prefab.h"

namespace app {

class BootStartup : public kl::KLSingleton<BootStartup> {
public:
    static constexpr const char* OBJECT_NAME = "KLInitialization";
    static constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";

    // The splash shown during start-up (a loading-screen template); set by the boot scene.
    std::shared_ptr<engine::Prefab> SplashLoadingScreen;

    void Start() override;

    // The arguments handed to the frame: every collaborator set, so no constructor check fails.
    static std::shared_ptr<kl::KLArguments> MakeArguments();
};

}  // namespace app
