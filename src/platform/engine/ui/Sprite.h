#pragma once
// A sprite: a rectangle of a texture (in texture pixels, lower-left origin), a pivot and the
// number of its pixels that make one world unit. The pivot is where the sprite's object
// stands: (0.5, 0.5) is the centre, (0, 0) the lower-left corner.
//
//   auto tex = Texture2D::FromPng(bytes);
//   auto sprite = Sprite::Create(tex, Rect(0, 0, tex->width(), tex->height()), {0.5f, 0.5f});
//   auto icon = Resources::Load<Sprite>("Icons/star");   // the whole PNG, pivot at the centre
//
// A sprite whose texture was unloaded stays usable as an object; renderers skip it then.

#include <memory>
#include <string>

#include "platform/engine/Object.h"
#include "platform/engine/ui/Bounds.h"
#include "platform/engine/ui/Rect.h"
#include "platform/engine/ui/Texture2D.h"

namespace engine {

// Borders of a nine-sliced sprite, in sprite pixels.
struct SpriteBorder {
    float left = 0;
    float bottom = 0;
    float right = 0;
    float top = 0;
    constexpr bool IsZero() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
    constexpr bool operator==(const SpriteBorder&) const = default;
};

class Sprite : public Object {
public:
    static constexpr float DEFAULT_PIXELS_PER_UNIT = 100;

    // rect is clamped to the texture; pivot is normalised over the rect.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = DEFAULT_PIXELS_PER_UNIT, SpriteBorder border = {});
    // The whole texture, pivot at the centre.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture);
    // The whole PNG, pivot at the centre; nullptr (logged) when unreadable.
    static std::shared_ptr<Sprite> FromPng(std::string_view bytes, std::string name = {});

    Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, SpriteBorder border);
    ~Sprite() override;

    // The texture, or nullptr once it was destroyed.
    std::shared_ptr<Texture2D> texture() const;
    // In texture pixels.
    Rect rect() const { return rect_; }
    // In pixels from the rect's lower-left corner.
    Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    Vector2 normalizedPivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    SpriteBorder border() const { return border_; }
    // In the sprite's local space (world units, the pivot at 0).
    Bounds bounds() const;
    // The rect in texture coordinates from 0 to 1 (lower-left origin).
    Rect uvRect() const;

private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_;
    SpriteBorder border_;
};

// Registers the PNG loaders of Sprite and Texture2D with Resources (and so bundles). Runs once
// by itself at start-up; calling it again does nothing.
void RegisterImageLoaders();

}  // namespace engine
