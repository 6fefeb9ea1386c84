/*
 * Carries a UI object from press to drop for one pointer at a time. A subclass decides in
 * SetDraggedTransform whether a drag may start and what moves, and learns the outcome through
 * SuccessDrop or FailedDrop. The stored pointer id and the dragged transform together mark a drag
 * under way.
 */
#include "game/album/Draggable.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/input/EventSystem.h"

namespace game {

void Draggable::Init(engine::Canvas* canvas, Raycasters casters) {
    dragCanvas = canvas;
    raycasters = std::move(casters);
}

void Draggable::OnPointerDown(engine::PointerEventData& eventData) {
    // The pointer that lifted the object keeps it until it goes up.
    if (IsDragging()) return;
    // Both are needed: the subclass may refuse, or agree without setting a transform. Clearing it
    // drops whatever a refusal left behind.
    if (!SetDraggedTransform() || !currentDraggedTransform) {
        currentDraggedTransform = nullptr;
        return;
    }
    pointerId_ = eventData.pointerId;
    engine::Transform* dragged = currentDraggedTransform.get();
    if (dragCanvas) dragged->SetParent(dragCanvas->transform(), true);
    dragged->SetPosition({eventData.position.x, eventData.position.y, 0});
    // Reparenting with the world placement kept can alter the local scale, so it is set back to 1.
    dragged->SetLocalScale({1, 1, 1});
}

void Draggable::OnDrag(engine::PointerEventData& eventData) {
    if (!IsDragging() || eventData.pointerId != pointerId_) return;
    currentDraggedTransform->SetPosition({eventData.position.x, eventData.position.y, 0});
}

void Draggable::OnPointerUp(engine::PointerEventData& eventData) {
    if (!IsDragging() || eventData.pointerId != pointerId_) return;
    // The drag state is cleared before the outcome is reported, so the hooks below find
    // currentDraggedTransform null and must keep their own reference to what they move. The zone
    // is handed the object that owns this component.
    pointerId_ = -1;
    IDropZone* zone = GetDropZone(eventData.position);
    const bool accepted = zone != nullptr && zone->OnDropObject(gameObject());
    currentDraggedTransform = nullptr;
    if (accepted) {
        SuccessDrop();
    } else {
        FailedDrop();
    }
}

IDropZone* Draggable::GetDropZone(engine::Vector2 screenPosition) const {
    engine::PointerEventData data(engine::EventSystem::current());
    data.position = screenPosition;
    std::vector<engine::RaycastResult> hits;
    for (const auto& caster : raycasters) {
        if (caster && caster->isActiveAndEnabled()) caster->Raycast(data, hits);
    }
    // Hits beneath the topmost one count too, so a picture or label covering a zone does not block
    // it. The zone must be on the hit object itself; parents are not searched.
    for (const engine::RaycastResult& hit : hits) {
        if (!hit.gameObject) continue;
        if (auto* zone = hit.gameObject->GetComponent<IDropZone>()) return zone;
    }
    return nullptr;
}

}  // namespace game
