#pragma once
// The builders of the two overlay templates. "TouchLockCanvas": an almost clear layer over the
// whole screen that is a raycast target, so no touch reaches what lies below. "LoadingCanvas": a
// dimmed screen with a spinner and "Loading...".

#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"

namespace game {

struct OverlayTemplates {
    static constexpr int TOUCH_LOCK_SORTING_ORDER = 20000;
    static constexpr int LOADING_SORTING_ORDER = 20001;

    static engine::GameObject* BuildTouchLockCanvas(const engine::PrefabContext& context);
    static engine::GameObject* BuildLoadingCanvas(const engine::PrefabContext& context);
};

}  // namespace game
