#pragma once
// A box on the x-y plane around an object, in its local units (scaled by its transform).

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Bounds.h"

namespace engine {

class BoxCollider2D : public Behaviour {
public:
    Vector2 size() const { return size_; }
    void SetSize(Vector2 value) { size_ = value; }
    Vector2 offset() const { return offset_; }
    void SetOffset(Vector2 value) { offset_ = value; }
    // World-space box (the transform's scale and rotation applied, then boxed).
    Bounds bounds() const;
    // The world point lies in the (possibly rotated) box.
    bool OverlapPoint(Vector2 world) const;

private:
    Vector2 size_{1, 1};
    Vector2 offset_{};
};

}  // namespace engine
