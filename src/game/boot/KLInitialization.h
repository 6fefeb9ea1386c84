#pragma once
// The boot scene's component: builds the game's KLArguments and starts the frame with the splash.
// A singleton of the frame, kept across scene loads through the instance manager.

#include <memory>

#include "frame/KLSingleton.h"
#include "hub/KLArguments.h"
#include "platform/engine/Prefab.h"

namespace game {

class KLInitialization : public kl::KLSingleton<KLInitialization> {
public:
    static constexpr const char* OBJECT_NAME = "KLInitialization";
    static constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";

    // The splash shown during start-up (a loading-screen template); set by the boot scene.
    std::shared_ptr<engine::Prefab> SplashLoadingScreen;

    void Start() override;

    // The game's arguments: its migrations, save description, audio settings and first scene.
    static std::shared_ptr<kl::KLArguments> MakeArguments();
};

}  // namespace game
