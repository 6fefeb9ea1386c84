/*
 * Turns an object's height into its sprite's sorting order: Start caches the renderer and first
 * offset, and Update does nothing unless both renderer and reference exist.
 */
#include "presentation/SortSpriteByYDistance.h"

#include "platform/engine/GameObject.h"

namespace kl {

void SortSpriteByYDistance::Start() {
    renderer_ = GetComponent<engine::SpriteRenderer>();
    if (!positionReference) positionReference = transform();
    ComputeOffset();
}

void SortSpriteByYDistance::ComputeOffset() {
    if (renderer_) yOffset_ = renderer_->bounds().extents.y * yOffsetRelative;
}

void SortSpriteByYDistance::Update() {
    if (!renderer_ || !positionReference) return;
    if (updateOffset) ComputeOffset();
    // With y 1.5, offset 0.25 and multiplier 10, -17.5 becomes order -17.
    const float order = -(positionReference->position().y + yOffset_) * distanceMultiplier;
    renderer_->SetSortingOrder(static_cast<int>(order));
}

}  // namespace kl
