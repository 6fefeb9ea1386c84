#pragma once
// Draws a sprite at its object's transform: the sprite's pivot at the object's position, one
// world unit per pixelsPerUnit sprite pixels, tinted by color.

#include <memory>

#include "platform/engine/ui/Color.h"
#include "platform/engine/ui/Renderer.h"
#include "platform/engine/ui/Sprite.h"

namespace engine {

class SpriteRenderer : public Renderer {
public:
    SpriteRenderer() = default;
    explicit SpriteRenderer(std::shared_ptr<Sprite> sprite) : sprite_(std::move(sprite)) {}

    // nullptr once the sprite was destroyed (its bundle unloaded).
    std::shared_ptr<Sprite> sprite() const;
    void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    bool flipX() const { return flipX_; }
    void SetFlipX(bool v) { flipX_ = v; }
    bool flipY() const { return flipY_; }
    void SetFlipY(bool v) { flipY_ = v; }

    // The sprite's box (flips included); empty without a sprite.
    Bounds localBounds() const override;

private:
    std::shared_ptr<Sprite> sprite_;
    Color color_ = Color::white();
    bool flipX_ = false;
    bool flipY_ = false;
};

}  // namespace engine
