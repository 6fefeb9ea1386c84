#pragma once
// A sprite (or, without one, a plain colour) filling the element's rectangle.
//
// Simple stretches the sprite (preserveAspect fits it inside instead); Sliced keeps the
// sprite's borders at their size (in canvas units: border pixels * referencePixelsPerUnit /
// the sprite's pixelsPerUnit) and stretches the middle; Tiled repeats the sprite at its size;
// Filled shows fillAmount (0 to 1) of it: horizontally or vertically from fillOrigin, or as a
// radial wipe (90, 180 or 360 degrees) clockwise or not.

#include <memory>

#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/Sprite.h"

namespace engine {

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // fillOrigin values: Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial90: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right (the corner the wipe
    // turns around). Radial180: 0 bottom, 1 left, 2 top, 3 right. Radial360: 0 bottom,
    // 1 right, 2 top, 3 left (where the wipe starts).

    Image() = default;
    explicit Image(std::shared_ptr<Sprite> sprite) : sprite_(std::move(sprite)) {}

    // nullptr once the sprite was destroyed (its bundle unloaded).
    std::shared_ptr<Sprite> sprite() const;
    void SetSprite(std::shared_ptr<Sprite> sprite) { SetSizing(sprite_, std::move(sprite)); }
    // Drawn instead of sprite() while set (controls' sprite swaps use it).
    std::shared_ptr<Sprite> overrideSprite() const;
    void SetOverrideSprite(std::shared_ptr<Sprite> sprite) { SetSizing(overrideSprite_, std::move(sprite)); }
    // overrideSprite() when set, else sprite().
    std::shared_ptr<Sprite> activeSprite() const;

    Type type() const { return type_; }
    void SetType(Type value) { type_ = value; }
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool value) { preserveAspect_ = value; }
    bool fillCenter() const { return fillCenter_; }
    void SetFillCenter(bool value) { fillCenter_ = value; }
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod value) { fillMethod_ = value; }
    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1.
    void SetFillAmount(float value);
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int value) { fillOrigin_ = value; }
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool value) { fillClockwise_ = value; }

    // The sprite's size in canvas units (its pixels scaled by the canvas's reference pixels
    // per unit over the sprite's); 0 without a sprite.
    Vector2 PreferredSize() const override;
    // Sizes the rectangle to PreferredSize().
    void SetNativeSize();

private:
    std::shared_ptr<Sprite> sprite_;
    std::shared_ptr<Sprite> overrideSprite_;
    Type type_ = Type::Simple;
    bool preserveAspect_ = false;
    bool fillCenter_ = true;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
};

// A texture (not a sprite) filling the rectangle, showing uvRect of it (0 to 1).
class RawImage : public Graphic {
public:
    std::shared_ptr<Texture2D> texture() const;
    void SetTexture(std::shared_ptr<Texture2D> texture) { SetSizing(texture_, std::move(texture)); }
    Rect uvRect() const { return uvRect_; }
    void SetUvRect(Rect value) { SetSizing(uvRect_, value); }
    Vector2 PreferredSize() const override;

private:
    std::shared_ptr<Texture2D> texture_;
    Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
