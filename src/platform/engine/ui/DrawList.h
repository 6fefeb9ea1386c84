#pragma once
// What a backend draws in one frame, in order (first item at the bottom), built from the scene:
// first what the cameras see (sprite renderers, text meshes, world-space and camera canvases,
// by sorting layer and order), then the overlay canvases in their sorting order. Inactive
// objects, disabled components, transparent items and parts outside masks are left out.
//
// Meshes arrive as triangles in screen pixels (lower-left origin, y up) with texture
// coordinates from 0 to 1 (lower-left origin: v grows upwards, as the texture's rows are
// stored bottom-up) and the colour to multiply, so sliced, filled, rotated and flipped
// sprites need nothing more than a textured triangle fill. Text arrives as styled runs with
// its box; the backend sets the lines.
//
//   std::vector<DrawItem> items;
//   DrawList::Collect(items);
//   for (auto& item : items) { if (item.clipped) SetClip(item.clip); ... }

#include <memory>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Color.h"
#include "platform/engine/ui/Rect.h"
#include "platform/engine/ui/RichText.h"
#include "platform/engine/ui/TextMetrics.h"
#include "platform/engine/ui/Texture2D.h"

namespace engine {

struct UIVertex {
    Vector2 position;  // screen pixels
    Vector2 uv;        // 0..1, lower-left origin
    Color color;
};

struct DrawItem {
    enum class Kind { Mesh, Text };
    Kind kind = Kind::Mesh;

    // Mesh: triangles (3 vertices each); without a texture, plain colour.
    std::shared_ptr<Texture2D> texture;
    std::vector<UIVertex> vertices;

    // Text: runs (colours include every alpha; sizes in screen pixels), the box corners on
    // screen (lower-left, upper-left, upper-right, lower-right; rotated with the element),
    // alignment inside the box, wrapping.
    std::vector<TextRun> runs;
    Vector2 corners[4];
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = false;
    float lineSpacing = 1;
    std::string font;
    // Degrees the box is turned about the viewer axis (counter-clockwise).
    float rotation = 0;

    // Draw only inside this screen rectangle.
    bool clipped = false;
    Rect clip;

    // The component that made the item (Image, RawImage, Text, SpriteRenderer, TextMesh).
    Ref<Object> source;
};

class DrawList {
public:
    // Replaces the contents of out with this frame's items.
    static void Collect(std::vector<DrawItem>& out);
};

}  // namespace engine
