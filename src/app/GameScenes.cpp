#include "app/GameScenes.h"

#include "app/BootStartup.h"
#include "app/SplashScreen.h"
#include "engagement/AppTracker.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "presentation/KLLoadingScreenManager.h"

namespace app {
namespace {

// Stands in for the game's first scene until the game arrives.
class FirstScenePlaceholder : public engine::Behaviour {
public:
    void Start() override { engine::Log::Info("[GameInitialization] First scene loaded"); }
};

}  // namespace

void RegisterGameScenes() {
    using engine::SceneManager;
    SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel", [] {
        engine::GameObject* boot = engine::GameObject::Create(BootStartup::OBJECT_NAME);
        boot->AddComponent<BootStartup>()->SplashLoadingScreen = SplashScreen::CreateTemplate();
        // The loading-screen manager with the screen used by loads that bring none.
        engine::GameObject::Create("KLLoadingScreenManager")
            ->AddComponent<kl::KLLoadingScreenManager>(SplashScreen::CreateLoadingTemplate());
        engine::GameObject::Create("AppTracker")->AddComponent<kl::AppTracker>();
    });
    SceneManager::AddToBuild(BootStartup::FIRST_SCENE,
                             [] { engine::GameObject::Create("GameInitialization")->AddComponent<FirstScenePlaceholder>(); });
}

}  // namespace app
