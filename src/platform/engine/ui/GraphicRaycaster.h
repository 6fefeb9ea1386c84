#pragma once
// The raycaster of a canvas: hits the raycast-target graphics of its canvas (and of canvases
// nested in it that have no raycaster of their own) under the point, topmost (last drawn)
// first. Inactive objects, disabled graphics, masks and canvas groups that do not block
// raycasts are passed over.

#include "platform/engine/input/BaseRaycaster.h"

namespace engine {

class Canvas;

class GraphicRaycaster : public BaseRaycaster {
public:
    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;
    Camera* eventCamera() const override;
    // Overlay canvases: their sorting order (and enable order); others come after them.
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;

    Canvas* canvas() const;
};

}  // namespace engine
