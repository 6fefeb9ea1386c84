/*
 * Swaps the home and album scenes beside the HUD. Open records the wish in currentScene_ and
 * starts Switch unless one is running; Switch works in a loop until loadedScene_ has caught up
 * with that wish, so a tap during a load needs no second coroutine.
 */
#include "game/hud/HudController.h"

#include "content/BundleResources.h"
#include "frame/Extensions.h"
#include "game/NotImplementedException.h"
#include "platform/engine/SceneManager.h"

namespace game {

const char* HudController::BundleOf(const std::string& scene) { return scene == ALBUM_SCENE ? ALBUM_BUNDLE : HOME_BUNDLE; }

void HudController::OpenStickersScene() { throw NotImplementedException(); }

void HudController::Open(const std::string& scene) {
    if (currentScene_ == scene) return;
    currentScene_ = scene;
    if (!switching_) StartCoroutine(Switch(), [this] { switching_ = false; });
}

engine::Routine HudController::Switch() {
    switching_ = true;
    // If home is wanted again while album loads, album still replaces home first; the next round
    // then loads home and unloads album.
    while (currentScene_ != loadedScene_) {
        const std::string target = currentScene_;
        const std::string previous = loadedScene_;
        auto load = kl::BundleResources::LoadScene(BundleOf(target), target, engine::LoadSceneMode::Additive);
        if (load) co_await load;
        if (!load || !load->Succeeded()) {
            kl::Extensions::LogError(*this, "Could not load {0}; staying on {1}", target, previous);
            // A later wish still counts; without one, the switch is given up.
            if (currentScene_ == target) currentScene_ = previous;
            continue;
        }
        // The download scene may still be loading the first home scene: unload only what loaded.
        for (double waited = 0; !engine::SceneManager::GetSceneByName(previous).isLoaded() && waited < INITIAL_SCENE_WAIT_SECONDS;
             waited += 0.1) {
            co_await engine::WaitForSecondsRealtime(0.1);
        }
        // After about 100 waits of 0.1 s the unload goes ahead even if the scene has not reported
        // itself loaded.
        kl::BundleResources::UnloadScene(BundleOf(previous), previous);
        loadedScene_ = target;
    }
}

}  // namespace game
