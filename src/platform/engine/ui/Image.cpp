/*
 * Resolves which sprite or texture an image shows and derives its natural size from it. Destroyed
 * assets are treated as absent, so the size falls back to zero without them.
 */
#include "platform/engine/ui/Image.h"

#include <algorithm>

#include "platform/engine/ui/Canvas.h"

namespace engine {
namespace {

std::shared_ptr<Sprite> Alive(const std::shared_ptr<Sprite>& s) { return (s && !s->IsDestroyed()) ? s : nullptr; }

float ReferencePixelsPerUnit(const Graphic& g) {
    const Canvas* c = g.canvas();
    return c ? c->rootCanvas()->referencePixelsPerUnit() : 100.0f;
}

}  // namespace

std::shared_ptr<Sprite> Image::sprite() const { return Alive(sprite_); }
std::shared_ptr<Sprite> Image::overrideSprite() const { return Alive(overrideSprite_); }
std::shared_ptr<Sprite> Image::activeSprite() const {
    if (auto o = overrideSprite()) return o;
    return sprite();
}

void Image::SetFillAmount(float value) { fillAmount_ = std::clamp(value, 0.0f, 1.0f); }

Vector2 Image::PreferredSize() const {
    auto s = activeSprite();
    if (!s) return {};
    // A 200 by 100 pixel sprite at 50 pixels per unit on a canvas with reference 100 gives 400 by
    // 200.
    return s->rect().size() * (ReferencePixelsPerUnit(*this) / s->pixelsPerUnit());
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (rt == nullptr || !activeSprite()) return;
    // With both anchors at one point the size delta is the full size, independent of the parent.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta(PreferredSize());
}

std::shared_ptr<Texture2D> RawImage::texture() const { return (texture_ && !texture_->IsDestroyed()) ? texture_ : nullptr; }

Vector2 RawImage::PreferredSize() const {
    auto t = texture();
    if (!t) return {};
    // Counts only the shown part: width 256 with a uv width of 0.5 prefers 128.
    return {t->width() * uvRect_.width, t->height() * uvRect_.height};
}

}  // namespace engine
