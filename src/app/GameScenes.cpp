#include "app/GameScenes.h"

#include <nlohmann/json.hpp>

#include "app/SplashScreen.h"
#include "game/GameScenes.h"
#include "platform/engine/Resources.h"
#include "platform/sdk/swrve/Swrve.h"

namespace app {

void RegisterGameScenes(bool uiAutomation) {
    // What the engagement service holds for this player, in place of the service itself.
    if (auto service = engine::Resources::Load<engine::TextAsset>("SwrveService")) {
        sdk::swrve::SwrveService::Configure(nlohmann::json::parse(service->text(), nullptr, false));
    }
    game::GameSceneLooks looks;
    // The splash bundle read once for the splash and the first scene.
    auto art = SplashScreen::LoadArt({SplashScreen::LOGO, SplashScreen::BACKDROP, SplashScreen::SMALL_LOGO});
    looks.splash = SplashScreen::CreateTemplate(art[0], art[1]);
    looks.loadingScreen = SplashScreen::CreateLoadingTemplate();
    looks.backdrop = art[1];
    looks.logo = art[2];
    looks.title = SplashScreen::TITLE;
    game::RegisterGameScenes(std::move(looks), uiAutomation);
}

}  // namespace app
