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
    looks.splash = SplashScreen::CreateTemplate();
    looks.loadingScreen = SplashScreen::CreateLoadingTemplate();
    auto art = SplashScreen::LoadArt({SplashScreen::BACKDROP, SplashScreen::SMALL_LOGO});
    looks.backdrop = art[0];
    looks.logo = art[1];
    looks.title = SplashScreen::TITLE;
    game::RegisterGameScenes(std::move(looks), uiAutomation);
}

}  // namespace app
