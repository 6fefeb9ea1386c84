/*
 * Turns masked rectangles into axis-aligned boxes in screen space and combines the masks above an
 * object into one clip box. Both mask types and ClipRectOf share the same box computation, so a
 * mask reports the box it clips with.
 */
#include "platform/engine/ui/Mask.h"

#include <algorithm>

#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Graphic.h"

namespace engine {
namespace {

Rect ScreenBox(const Component* c) {
    const RectTransform* rt = ui::RectOf(c);
    if (rt == nullptr) return {};
    Canvas* canvas = nullptr;
    // The nearest active and enabled canvas, from the object itself upwards, does the projection;
    // without one, world x and y stand in for screen pixels.
    for (Transform* t = c->transform(); t != nullptr && canvas == nullptr; t = t->parent()) {
        t->gameObject()->ForEachOfKind<Canvas>(kind::CANVAS, [&canvas](Canvas* k) {
            if (!k->isActiveAndEnabled()) return true;
            canvas = k;
            return false;
        });
    }
    auto corners = rt->GetWorldCorners();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // A rotated rectangle gets the box around its four corners, which is larger than the rectangle
    // itself.
    for (int i = 0; i < 4; ++i) {
        Vector2 p = canvas ? canvas->WorldToScreen(corners[i]) : corners[i].xy();
        if (i == 0) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
        } else {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    return Rect::MinMax(x0, y0, x1, y1);
}

}  // namespace

Rect RectMask2D::ScreenRect() const { return ScreenBox(this); }
Rect Mask::ScreenRect() const { return ScreenBox(this); }

namespace ui {

bool ClipRectOf(const GameObject* go, Rect& clip) {
    bool any = false;
    for (Transform* t = go ? go->transform()->parent() : nullptr; t != nullptr; t = t->parent()) {
        const GameObject* above = t->gameObject();
        if ((above->componentKinds() & (kind::MASK | kind::RECT_MASK)) == 0) continue;
        above->ForEachComponent([&](Component* c) {
            if ((c->kinds() & (kind::MASK | kind::RECT_MASK)) == 0 || !static_cast<Behaviour*>(c)->isActiveAndEnabled()) return;
            const Rect r = ScreenBox(c);
            // The first mask found replaces whatever the caller passed in and later ones narrow
            // it; with no active mask, clip stays untouched.
            clip = any ? Rect::Intersect(clip, r) : r;
            any = true;
        });
    }
    return any;
}

}  // namespace ui
}  // namespace engine
