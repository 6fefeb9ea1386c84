#pragma once
// Drag and drop of a UI object: pointer down lifts it onto the drag canvas under the pointer,
// it follows the pointer, and pointer up drops it on the drop zone found under the pointer by
// the chosen raycasters (asked in their order; the first hit that is a drop zone wins).
// One pointer at a time: a second pointer pressing a dragged object is ignored.

#include <vector>

#include "game/album/IDropZone.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/input/BaseRaycaster.h"
#include "platform/engine/input/EventHandlers.h"
#include "platform/engine/ui/Canvas.h"

namespace game {

class Draggable : public engine::Behaviour,
                  public engine::IPointerDownHandler,
                  public engine::IPointerUpHandler,
                  public engine::IDragHandler {
public:
    using Raycasters = std::vector<engine::Ref<engine::BaseRaycaster>>;

    engine::Ref<engine::Transform> currentDraggedTransform;
    engine::Ref<engine::Canvas> dragCanvas;
    Raycasters raycasters;

    void Init(engine::Canvas* canvas, Raycasters casters);

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;

    // The drop zone under a screen point, or null.
    IDropZone* GetDropZone(engine::Vector2 screenPosition) const;
    bool IsDragging() const { return pointerId_ >= 0 && currentDraggedTransform; }

protected:
    // May a drag start? Prepares it (sets currentDraggedTransform).
    virtual bool SetDraggedTransform() = 0;
    virtual void FailedDrop() = 0;
    virtual void SuccessDrop() = 0;

private:
    int pointerId_ = -1;
};

}  // namespace game
