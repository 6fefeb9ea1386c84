#pragma once
// The scenes of the build, in build-settings order, and the builders the bundles name:
// index 0 the boot scene "KLInitialization", index 1 the first scene. With uiAutomation (debug
// builds only) a scene that starts the boot scene after a second comes first.

#include <memory>

#include "platform/engine/Prefab.h"
#include "platform/engine/ui/Sprite.h"

namespace game {

// What the executable draws itself, before any bundle is there.
struct GameSceneLooks {
    // Loading-screen templates: the start-up splash, and the screen of loads that bring none.
    std::shared_ptr<engine::Prefab> splash;
    std::shared_ptr<engine::Prefab> loadingScreen;
    // The first scene's backdrop and logo (plain colours when null).
    std::shared_ptr<engine::Sprite> backdrop;
    std::shared_ptr<engine::Sprite> logo;
    const char* title = "Sticker Album";
};

void RegisterGameScenes(GameSceneLooks looks, bool uiAutomation = false);

}  // namespace game
