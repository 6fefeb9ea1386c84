#include "app/GameScenes.h"

#include "app/BootStartup.h"
#include "engagement/AppTracker.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"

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
        boot->AddComponent<BootStartup>();
        engine::GameObject::Create("AppTracker")->AddComponent<kl::AppTracker>();
    });
    SceneManager::AddToBuild(BootStartup::FIRST_SCENE, [] {
        engine::GameObject::Create("GameInitialization")->AddComponent<FirstScenePlaceholder>();
    });
}

}  // namespace app
