#pragma once
// A small RGBA raster for the placeholder art: shapes are signed distance functions (negative
// inside, in pixels), filled or stroked with one pixel of anti-aliasing, and text is drawn with
// SDL_ttf. Image space: origin top-left, y down.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _TTF_Font;

namespace art {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    // "#rrggbb" or "#rrggbbaa"; throws std::invalid_argument otherwise.
    static Color Parse(const std::string& hex);
    Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    // Towards white (t > 0) or black (t < 0).
    Color Shade(float t) const;
};

struct Point {
    float x = 0, y = 0;
};

using Sdf = std::function<float(float x, float y)>;
// A colour for a pixel, by its position (gradients).
using Paint = std::function<Color(float x, float y)>;

namespace shape {
Sdf Circle(float cx, float cy, float r);
Sdf RoundRect(float cx, float cy, float halfW, float halfH, float radius);
Sdf Capsule(Point a, Point b, float r);
// Any simple polygon, either winding.
Sdf Polygon(std::vector<Point> points);
Sdf Ring(float cx, float cy, float r, float halfWidth);
Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
// A star of `points` tips between the two radii, the first tip straight up.
std::vector<Point> StarPoints(float cx, float cy, float outer, float inner, int points, float turn = 0);
std::vector<Point> RegularPolygon(float cx, float cy, float r, int sides, float turn = 0);
std::vector<Point> HeartPoints(float cx, float cy, float size);
}  // namespace shape

Paint Solid(Color c);
// From `top` at y0 to `bottom` at y1.
Paint VerticalGradient(Color top, Color bottom, float y0, float y1);

// One TrueType file at the sizes asked for, opened once each. A missing file gives no fonts.
class Fonts {
public:
    explicit Fonts(std::string path) : path_(std::move(path)) {}
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    _TTF_Font* Get(int size);

private:
    std::string path_;
    std::map<int, _TTF_Font*> open_;
};

class ArtCanvas {
public:
    ArtCanvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    void Fill(const Sdf& sdf, const Paint& paint);
    void Fill(const Sdf& sdf, Color color) { Fill(sdf, Solid(color)); }
    void Stroke(const Sdf& sdf, float width, Color color);
    // A soft shadow: the shape, offset and blurred by `softness` pixels.
    void Shadow(const Sdf& sdf, float dx, float dy, float softness, Color color);

    // Centred on (cx, cy); the size shrinks until the text fits maxWidth. Without a font the
    // text is left out.
    void Text(Fonts& fonts, const std::string& text, float cx, float cy, int size, float maxWidth, Color color);

    // Sets one pixel outright (drawings composed elsewhere); outside the canvas does nothing.
    void SetPixel(int x, int y, Color c);

    // The PNG file's bytes, made through SDL_image. Nothing on failure (SDL's error is set).
    std::optional<std::string> EncodePng() const;

    // Premultiplied-free straight RGBA, row by row from the top.
    const std::vector<std::uint8_t>& pixels() const { return rgba_; }

private:
    void Blend(int x, int y, Color c, float coverage);

    int width_;
    int height_;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace art
