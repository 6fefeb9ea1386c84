/*
 * Registers the bundle builders, then puts each scene of the build in the scene manager as a
 * function that creates its objects when the scene loads. The looks travel by value inside those
 * functions, because they run after RegisterGameScenes has returned. The boot scene takes the two
 * loading screens from them, the first scene its pictures and title.
 */
#include "game/GameScenes.h"

#include "engagement/AppTracker.h"
#include "game/GameBuilders.h"
#include "game/GameUi.h"
#include "game/boot/GameInitialization.h"
#include "game/boot/KLInitialization.h"
#include "game/downloads/ContentBuilders.h"
#include "game/login/UIAutomationBoot.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "presentation/KLLoadingScreenManager.h"

namespace game {
namespace {

// The first scene: backdrop, logo, title and one status line ("Signing in...", or when and why
// the next try comes).
void BuildFirstScene(const GameSceneLooks& looks) {
    // A null logo is left out altogether, while a null backdrop still gives a plain INK
    // background. The title is a bare pointer, so its text must live until this runs.
    engine::Canvas* canvas = ui::CreateScreenCanvas("FirstScene", 0);
    ui::Backdrop(canvas->transform(), ui::INK, looks.backdrop);
    if (looks.logo) ui::Panel(canvas->transform(), "Logo", {420, 420}, {0, 300}, ui::ACCENT, looks.logo)->SetPreserveAspect(true);
    ui::Label(canvas->transform(), "Title", looks.title, {1000, 160}, {0, -40}, 96, ui::PAPER, engine::FontStyle::Bold);
    engine::Text* status = ui::Label(canvas->transform(), "Status", "Signing in...", {1000, 240}, {0, -340}, 52, ui::MUTED);
    auto* init = engine::GameObject::Create("GameInitialization")->AddComponent<GameInitialization>();
    // Set after AddComponent has returned, so nothing that runs during AddComponent can use the
    // label.
    init->statusLabel = status;
}

}  // namespace

void RegisterGameScenes(GameSceneLooks looks, bool uiAutomation) {
    RegisterGameBuilders();
    RegisterContentBuilders();
    using engine::SceneManager;
#ifndef NDEBUG
    // The order of AddToBuild calls gives the scene index: with automation on, the boot scene
    // moves from 0 to 1 and the first scene from 1 to 2.
    if (uiAutomation) {
        SceneManager::AddToBuild("Assets/Scenes/UIAutomation.moxel",
                                 [] { engine::GameObject::Create("UIAutomation")->AddComponent<UIAutomationBoot>(); });
    }
#else
    (void)uiAutomation;
#endif
    SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel", [looks] {
        engine::GameObject* boot = engine::GameObject::Create(KLInitialization::OBJECT_NAME);
        boot->AddComponent<KLInitialization>()->SplashLoadingScreen = looks.splash;
        // The loading-screen manager with the screen used by loads that bring none.
        engine::GameObject::Create("KLLoadingScreenManager")->AddComponent<kl::KLLoadingScreenManager>(looks.loadingScreen);
        engine::GameObject::Create("AppTracker")->AddComponent<kl::AppTracker>();
    });
    SceneManager::AddToBuild(KLInitialization::FIRST_SCENE, [looks] { BuildFirstScene(looks); });
}

}  // namespace game
