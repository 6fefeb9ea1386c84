#pragma once
// The home scene ("HomeScene" of "base-scenes-bundle") between the HUD's bars: the table with
// its packs and what it holds, the menus shown once the table is empty (the free pack's
// countdown, the way to the album, the advert and store buttons, the campaign button), and the
// pack-opening area over everything with its cards. The pack template and the animator
// controllers of the pack and of the area are here too.

#include <memory>

#include "platform/engine/Prefab.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/animation/AnimatorController.h"

namespace game {

struct HomeScene {
    static constexpr const char* BUNDLE = "base-scenes-bundle";
    static constexpr int CARD_COUNT = 5;
    static constexpr float SPAWN_MARGIN = 190;
    static constexpr const char* SHOP_PACK = "premium_pack_1";

    static void Build(const engine::SceneContext& context);
    static std::shared_ptr<engine::Prefab> PackTemplate();

    static std::shared_ptr<engine::AnimatorController> PackController();
    static std::shared_ptr<engine::AnimatorController> AreaController();
};

}  // namespace game
