/*
 * Gives the sprite's local box for the renderer, treating a destroyed sprite as none.
 */
#include "platform/engine/ui/SpriteRenderer.h"

namespace engine {

std::shared_ptr<Sprite> SpriteRenderer::sprite() const { return (sprite_ && !sprite_->IsDestroyed()) ? sprite_ : nullptr; }

Bounds SpriteRenderer::localBounds() const {
    auto s = sprite();
    if (!s) return {};
    Bounds b = s->bounds();
    // Flipping mirrors about the pivot, so the centre changes sign and the size stays.
    if (flipX_) b.center.x = -b.center.x;
    if (flipY_) b.center.y = -b.center.y;
    return b;
}

}  // namespace engine
