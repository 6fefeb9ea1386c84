#pragma once
// The album scene's view: one page slot per page of the page list in the snapping page
// scroller, and the paging controller over the scroller. Leaving the album takes every page
// down with its listeners and bundles.

#include <memory>

#include "game/album/Draggable.h"
#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/RectTransform.h"

namespace game {

class AlbumController;
class PagesListDataAsset;

class AlbumGraphics : public engine::Behaviour {
public:
    // Set by the scene.
    std::shared_ptr<PagesListDataAsset> pagesList;
    engine::Ref<engine::RectTransform> pagesGroup;
    std::shared_ptr<engine::Prefab> pageSlotTemplate;
    engine::Ref<engine::Canvas> dragCanvas;
    Draggable::Raycasters raycasters;

    std::unique_ptr<AlbumController> albumController;

    AlbumGraphics();
    ~AlbumGraphics() override;

    void Awake() override;
    void OnDestroy() override;
    void InstantiatePages();
};

}  // namespace game
