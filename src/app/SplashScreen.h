#pragma once
// The boot scene's splash: the game's logo, its name and a bar that follows the start-up, on a
// deep blue backdrop. The art is drawn in code, so the splash needs no file before the content
// packs are there.

#include <memory>

#include "platform/engine/Prefab.h"
#include "platform/engine/ui/Sprite.h"

namespace app {

class SplashScreen {
public:
    static constexpr const char* TEMPLATE_NAME = "SplashScreen";
    static constexpr const char* LOADING_TEMPLATE_NAME = "LoadingScreen";
    static constexpr const char* TITLE = "Sticker Album";
    static constexpr const char* SUBTITLE = "Loading...";

    // A loading-screen template (a LoadingScreenBase on its root).
    static std::shared_ptr<engine::Prefab> CreateTemplate();
    // The game's plain loading screen: the same backdrop and logo with "Loading...".
    static std::shared_ptr<engine::Prefab> CreateLoadingTemplate();

    // A sticker with a star, on a transparent square.
    static std::shared_ptr<engine::Sprite> LogoSprite(int size = 512);
    // Top to bottom, from lighter to deeper blue.
    static std::shared_ptr<engine::Sprite> BackdropSprite();
};

}  // namespace app
