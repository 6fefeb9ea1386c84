/*
 * Waits, then replaces the current scene with the boot scene through a delayed Invoke.
 */
#include "game/login/UIAutomationBoot.h"

#ifndef NDEBUG

#include "platform/engine/SceneManager.h"

namespace game {

void UIAutomationBoot::Awake() {
    Invoke([] { engine::SceneManager::LoadScene(BOOT_SCENE, engine::LoadSceneMode::Single); }, DELAY_SECONDS);
}

}  // namespace game

#endif
