#pragma once
// The boot scene's splash: the game's logo, its name and a bar that follows the start-up, on a
// deep blue backdrop. The art comes from the art generator at build time, like every sprite, as
// the bundle "splash" in the packaged files; a launch only loads it. Without that bundle (a build
// without the art generator) the splash shows the backdrop's colour, its name and its bar.

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/Prefab.h"
#include "platform/engine/ui/Sprite.h"

namespace app {

class SplashScreen {
public:
    static constexpr const char* TEMPLATE_NAME = "SplashScreen";
    static constexpr const char* LOADING_TEMPLATE_NAME = "LoadingScreen";
    static constexpr const char* TITLE = "Sticker Album";
    static constexpr const char* SUBTITLE = "Loading...";

    // A loading-screen template (a LoadingScreenBase on its root); the art is read from the
    // bundle, or given by a caller that read it already (null for art it lacks).
    static std::shared_ptr<engine::Prefab> CreateTemplate();
    static std::shared_ptr<engine::Prefab> CreateTemplate(std::shared_ptr<engine::Sprite> logo,
                                                          std::shared_ptr<engine::Sprite> backdrop);
    // The game's plain loading screen: the same backdrop and logo with "Loading..."; its art is
    // read when it is first shown.
    static std::shared_ptr<engine::Prefab> CreateLoadingTemplate();

    static constexpr const char* ART_BUNDLE = "splash";
    // A sticker with a star, on a transparent square: 512 pixels, and 256 for the loading screen.
    static constexpr const char* LOGO = "splash_logo";
    static constexpr const char* SMALL_LOGO = "splash_logo_small";
    // Top to bottom, from lighter to deeper blue.
    static constexpr const char* BACKDROP = "splash_backdrop";

    // Sprites of the bundle, in the order asked (null for one it lacks, all null without it).
    // The bundle is read once per call and let go; the sprites stay with whoever holds them.
    static std::vector<std::shared_ptr<engine::Sprite>> LoadArt(std::initializer_list<std::string_view> names);
};

}  // namespace app
