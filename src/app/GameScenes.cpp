#include "app/GameScenes.h"

#include "app/SplashScreen.h"
#include "engagement/AppTracker.h"
#include "game/GameBuilders.h"
#include "game/GameUi.h"
#include "game/boot/GameInitialization.h"
#include "game/boot/KLInitialization.h"
#include "game/downloads/ContentBuilders.h"
#include "game/login/UIAutomationBoot.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/ui/Image.h"
#include "presentation/KLLoadingScreenManager.h"

namespace app {
namespace {

// The first scene: the splash's backdrop and logo, and one status line ("Signing in...", or
// when and why the next try comes).
void BuildFirstScene() {
    namespace ui = game::ui;
    engine::Canvas* canvas = ui::CreateScreenCanvas("FirstScene", 0);
    ui::Backdrop(canvas->transform(), ui::INK, SplashScreen::BackdropSprite());
    ui::Panel(canvas->transform(), "Logo", {420, 420}, {0, 300}, ui::ACCENT, SplashScreen::LogoSprite(256))
        ->SetPreserveAspect(true);
    ui::Label(canvas->transform(), "Title", SplashScreen::TITLE, {1000, 160}, {0, -40}, 96, ui::PAPER, engine::FontStyle::Bold);
    engine::Text* status = ui::Label(canvas->transform(), "Status", "Signing in...", {1000, 240}, {0, -340}, 52, ui::MUTED);
    auto* init = engine::GameObject::Create("GameInitialization")->AddComponent<game::GameInitialization>();
    init->statusLabel = status;
}

}  // namespace

void RegisterGameScenes(bool uiAutomation) {
    game::RegisterGameBuilders();
    game::RegisterContentBuilders();
    using engine::SceneManager;
#ifndef NDEBUG
    if (uiAutomation) {
        SceneManager::AddToBuild("Assets/Scenes/UIAutomation.moxel",
                                 [] { engine::GameObject::Create("UIAutomation")->AddComponent<game::UIAutomationBoot>(); });
    }
#else
    (void)uiAutomation;
#endif
    SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel", [] {
        engine::GameObject* boot = engine::GameObject::Create(game::KLInitialization::OBJECT_NAME);
        boot->AddComponent<game::KLInitialization>()->SplashLoadingScreen = SplashScreen::CreateTemplate();
        // The loading-screen manager with the screen used by loads that bring none.
        engine::GameObject::Create("KLLoadingScreenManager")
            ->AddComponent<kl::KLLoadingScreenManager>(SplashScreen::CreateLoadingTemplate());
        engine::GameObject::Create("AppTracker")->AddComponent<kl::AppTracker>();
    });
    SceneManager::AddToBuild(game::KLInitialization::FIRST_SCENE, [] { BuildFirstScene(); });
}

}  // namespace app
