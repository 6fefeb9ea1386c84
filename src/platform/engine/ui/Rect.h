/*
 * Keeps the corner and size exactly as given and sorts them only when an edge is asked for, so a
 * negative width or height still yields min <= max. Contains, Overlaps and Intersect work on these
 * sorted edges, while position(), size() and equality see the raw fields.
 */
#pragma once
// An axis-aligned rectangle: a lower-left corner (x, y; y grows upwards) and a size.

#include <algorithm>

#include "platform/engine/Vector.h"

namespace engine {

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    constexpr Rect(Vector2 position, Vector2 size) : x(position.x), y(position.y), width(size.x), height(size.y) {}

    // Swapped arguments are not reordered: they give a negative size, which the edge accessors
    // sort out.
    static constexpr Rect MinMax(float xMin, float yMin, float xMax, float yMax) {
        return {xMin, yMin, xMax - xMin, yMax - yMin};
    }

    // With x = 10 and width = -4, xMin() is 6 and xMax() is 10.
    constexpr float xMin() const { return std::min(x, x + width); }
    constexpr float yMin() const { return std::min(y, y + height); }
    constexpr float xMax() const { return std::max(x, x + width); }
    constexpr float yMax() const { return std::max(y, y + height); }
    constexpr Vector2 position() const { return {x, y}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 min() const { return {xMin(), yMin()}; }
    constexpr Vector2 max() const { return {xMax(), yMax()}; }
    constexpr Vector2 center() const { return {x + width / 2, y + height / 2}; }

    // Edges included.
    constexpr bool Contains(Vector2 p) const { return p.x >= xMin() && p.x <= xMax() && p.y >= yMin() && p.y <= yMax(); }
    // Strict comparisons: spans 0..10 and 10..20 share an edge but do not overlap.
    constexpr bool Overlaps(const Rect& o) const {
        return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
    }
    // The common part; a zero-size rectangle when they do not meet.
    static constexpr Rect Intersect(const Rect& a, const Rect& b) {
        float x0 = std::max(a.xMin(), b.xMin());
        float y0 = std::max(a.yMin(), b.yMin());
        float x1 = std::min(a.xMax(), b.xMax());
        float y1 = std::min(a.yMax(), b.yMax());
        // Spans 0..2 and 5..8 give x0 = 5 and x1 = 2; raising x1 to 5 makes the width 0, not -3.
        if (x1 < x0) x1 = x0;
        if (y1 < y0) y1 = y0;
        return MinMax(x0, y0, x1, y1);
    }

    // Exact float comparison, so a NaN field makes a rectangle unequal even to itself;
    // RectTransform::OnPoseChanged relies on that.
    constexpr bool operator==(const Rect&) const = default;
};

// Space kept free inside a rectangle, in whole units (layout padding).
struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    constexpr int horizontal() const { return left + right; }
    constexpr int vertical() const { return top + bottom; }
    constexpr bool operator==(const RectOffset&) const = default;
};

}  // namespace engine
