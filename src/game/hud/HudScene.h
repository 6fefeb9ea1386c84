#pragma once
// The HUD scene: a bar with the game's title at the top, the Home / Album / Settings buttons at
// the bottom, the settings panel, the game's sounds and music, and the engagement client with
// its overlay. HomeScene and AlbumScene are loaded beside it, between the two bars.

#include "platform/engine/SceneManager.h"

namespace game {

struct HudScene {
    static constexpr const char* BUNDLE = "hud";
    static constexpr int SORTING_ORDER = 500;
    static constexpr int CAMPAIGN_OVERLAY_SORTING_ORDER = 24000;
    static constexpr float BAR_HEIGHT = 220;

    static void Build(const engine::SceneContext& context);
};

}  // namespace game
