#pragma once
// Text placement values shared by UI labels and text meshes, and the measure of a text. The
// core measures with a fixed-advance estimate (every character FONT_ADVANCE em wide, lines
// LINE_HEIGHT em apart) so that headless runs lay out the same on every machine; a backend
// with real fonts may install its own measurer.

#include <functional>
#include <string_view>

#include "platform/engine/Vector.h"

namespace engine {

// Where text sits in its box: rows upper, middle, lower; columns left, centre, right.
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// 0, 0.5 or 1 across and down (0 = left / upper).
inline float HorizontalFraction(TextAnchor a) { return static_cast<float>(static_cast<int>(a) % 3) * 0.5f; }
inline float VerticalFractionFromTop(TextAnchor a) { return static_cast<float>(static_cast<int>(a) / 3) * 0.5f; }

class TextMetrics {
public:
    static constexpr float FONT_ADVANCE = 0.55f;
    static constexpr float LINE_HEIGHT = 1.2f;

    // Size in pixels of plain text (no markup) set in fontSize pixels, lines split at '\n'.
    // Width: the longest line; height: the number of lines times the line height.
    static Vector2 Measure(std::string_view text, float fontSize, FontStyle style = FontStyle::Normal);

    using Measurer = std::function<Vector2(std::string_view text, float fontSize, FontStyle style)>;
    // Replaces the estimate (nullptr restores it). Main thread.
    static void SetMeasurer(Measurer measurer);
};

}  // namespace engine
