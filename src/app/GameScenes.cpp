#include "app/GameScenes.h"

#include "app/SplashScreen.h"
#include "game/GameScenes.h"

namespace app {

void RegisterGameScenes(bool uiAutomation) {
    game::GameSceneLooks looks;
    looks.splash = SplashScreen::CreateTemplate();
    looks.loadingScreen = SplashScreen::CreateLoadingTemplate();
    looks.backdrop = SplashScreen::BackdropSprite();
    looks.logo = SplashScreen::LogoSprite(256);
    looks.title = SplashScreen::TITLE;
    game::RegisterGameScenes(std::move(looks), uiAutomation);
}

}  // namespace app
