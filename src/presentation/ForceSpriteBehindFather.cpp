/*
 * Enabling caches the sprite renderers of the object and its parent and writes the sorting once.
 * Each frame then takes over the parent's values if asked to, and writes to the renderer only
 * where it differs.
 */
#include "presentation/ForceSpriteBehindFather.h"

#include "platform/engine/GameObject.h"

namespace kl {

void ForceSpriteBehindFather::OnEnable() {
    renderer_ = GetComponent<engine::SpriteRenderer>();
    // The parent is looked up only here, so after a reparent the old one is followed until the
    // next enable.
    engine::Transform* parent = transform()->parent();
    parentRenderer_ = parent != nullptr ? parent->gameObject()->GetComponent<engine::SpriteRenderer>() : nullptr;
    if (renderer_) {
        renderer_->SetSortingLayerName(SortingLayerName);
        renderer_->SetSortingOrder(SortingOrder);
    }
}

void ForceSpriteBehindFather::Update() {
    if (forceBehindFather && parentRenderer_) {
        SortingLayerName = parentRenderer_->sortingLayerName();
        // A parent at order 5 puts this sprite at 4. The public fields are overwritten, so their
        // earlier values are lost.
        SortingOrder = parentRenderer_->sortingOrder() - 1;
    }
    Apply();
}

void ForceSpriteBehindFather::Apply() {
    if (!renderer_) return;
    if (renderer_->sortingLayerName() != SortingLayerName) renderer_->SetSortingLayerName(SortingLayerName);
    if (renderer_->sortingOrder() != SortingOrder) renderer_->SetSortingOrder(SortingOrder);
}

}  // namespace kl
