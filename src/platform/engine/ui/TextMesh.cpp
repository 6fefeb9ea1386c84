/*
 * Sizes a world-space text block from its font size, character size and anchor.
 */
#include "platform/engine/ui/TextMesh.h"

#include "platform/engine/ui/RichText.h"

namespace engine {

float TextMesh::EmSize() const {
    int size = fontSize_ > 0 ? fontSize_ : DEFAULT_FONT_SIZE;
    return characterSize_ * static_cast<float>(size) / 10.0f;
}

Bounds TextMesh::MeshBounds() const {
    std::string plain = richText_ ? RichText::StripTags(text_) : text_;
    // Measured in pixels of the font size; one pixel is characterSize / 10 world units.
    float fontPixels = static_cast<float>(fontSize_ > 0 ? fontSize_ : DEFAULT_FONT_SIZE);
    Vector2 size = TextMetrics::Measure(plain, fontPixels, fontStyle_) * (characterSize_ / 10.0f);
    // Local y points up, so the block hangs down from top. A 4 by 2 block centres on (2, -1) for
    // UpperLeft and on (0, 0) for MiddleCenter.
    float left = -HorizontalFraction(anchor_) * size.x;
    float top = VerticalFractionFromTop(anchor_) * size.y;
    return Bounds(Vector3(left + size.x * 0.5f, top - size.y * 0.5f, 0), Vector3(size.x, size.y, 0));
}

}  // namespace engine
