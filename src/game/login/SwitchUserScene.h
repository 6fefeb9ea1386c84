#pragma once
// The switch-user screen's scene: a panel over the game with "Signing in..." while the social
// login runs, then the two choices (the social account, or playing on as a guest), or the error.

#include "platform/engine/SceneManager.h"

namespace game {

struct SwitchUserScene {
    static constexpr int SORTING_ORDER = 600;
    static void Build(const engine::SceneContext& context);
};

}  // namespace game
