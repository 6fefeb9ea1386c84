#pragma once
// The album scene ("AlbumScene" of "album") between the HUD's bars: the pages side by side in a
// snapping page scroller (swipe, or the arrows), the page number, and the drag canvas above
// everything. Also the templates it uses: the page slot (background, loading indicator, the tray
// of stickers to glue), the page template of a page bundle ("AlbumPage", laid out from the
// bundle's parameters) and "DraggableSticker" of "base-templates-bundle".

#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Vector.h"

namespace game {

struct AlbumScene {
    static constexpr const char* BUNDLE = "album";
    static constexpr engine::Vector2 PAGE_SIZE{1080, 1480};
    static constexpr int DRAG_SORTING_ORDER = 600;

    static void Build(const engine::SceneContext& context);
    static std::shared_ptr<engine::Prefab> PageSlotTemplate();
    // Template builders.
    static engine::GameObject* BuildAlbumPage(const engine::PrefabContext& context);
    static engine::GameObject* BuildDraggableSticker(const engine::PrefabContext& context);
    static void Register();
};

}  // namespace game
