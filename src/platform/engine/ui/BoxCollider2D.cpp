/*
 * Computes world bounds by transforming the box's corners outward, and tests points by bringing
 * them back into local space, where the box is never rotated.
 */
#include "platform/engine/ui/BoxCollider2D.h"

namespace engine {

Bounds BoxCollider2D::bounds() const {
    Vector2 h = size_ * 0.5f;
    // Starts at the box's own centre, because a default Bounds would also take in the world
    // origin.
    Bounds b(transform()->TransformPoint(Vector3(offset_.x, offset_.y, 0)), Vector3::zero());
    const Vector2 corners[4] = {offset_ + Vector2(-h.x, -h.y), offset_ + Vector2(h.x, -h.y), offset_ + Vector2(-h.x, h.y),
                                offset_ + Vector2(h.x, h.y)};
    for (const auto& c : corners) b.Encapsulate(transform()->TransformPoint(Vector3(c.x, c.y, 0)));
    return b;
}

bool BoxCollider2D::OverlapPoint(Vector2 world) const {
    Vector3 local = transform()->InverseTransformPoint(Vector3(world.x, world.y, transform()->position().z));
    Vector2 d = Vector2(local.x, local.y) - offset_;
    return d.x >= -size_.x * 0.5f && d.x <= size_.x * 0.5f && d.y >= -size_.y * 0.5f && d.y <= size_.y * 0.5f;
}

}  // namespace engine
