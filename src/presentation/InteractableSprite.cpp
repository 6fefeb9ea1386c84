#include "presentation/InteractableSprite.h"

#include <cmath>

#include "platform/engine/ui/BoxCollider2D.h"
#include "platform/engine/ui/SpriteRenderer.h"

namespace kl {

void InteractableSprite::Start() {
    drageable_ = true;
    CorrectColliderBounds();
}

void InteractableSprite::CorrectColliderBounds() {
    if (!renderer) renderer = GetComponent<engine::SpriteRenderer>();
    if (!renderer) return;
    bCollider = renderer->GetComponent<engine::BoxCollider2D>();
    if (!bCollider) return;
    engine::Vector3 size = renderer->bounds().size();
    bCollider->SetSize({size.x, size.y});
}

void InteractableSprite::Update() {
    if (!bCollider || !renderer) return;
    // The collider's size is local: undo the object's scale. A zero scale has no local size.
    const float scale = transform()->lossyScale().x;
    if (scale == 0.f || !std::isfinite(scale)) return;
    engine::Vector3 size = renderer->bounds().size();
    bCollider->SetSize({size.x / scale, size.y / scale});
}

}  // namespace kl
