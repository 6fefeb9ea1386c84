/*
 * Draws small pictures in memory and encodes them as PNG. A shape is a function giving the signed
 * distance to its edge in pixels, negative inside, and a paint is a function giving a colour for a
 * position. Fill and Shadow sample these at pixel centres, turn distance into coverage and pass it
 * to Blend, which mixes into one RGBA buffer whose colours are not multiplied by alpha. Row 0 is
 * the top, so y grows downwards. Text blends glyphs into the same buffer, and drawing order
 * decides what lies on top.
 */
#include "ArtCanvas.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace art {
namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Gives -1 for a character that is no hex digit, which Parse turns into an exception.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Color Color::Parse(const std::string& hex) {
    if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#') throw std::invalid_argument("bad colour: " + hex);
    // Alpha starts at 1, so the six-digit form is opaque.
    float parts[4] = {0, 0, 0, 1};
    // Steps over the digits in pairs: "#FF8000" gives 255, 128 and 0, stored as 1, about 0.502 and
    // 0.
    for (std::size_t i = 1, k = 0; i < hex.size(); i += 2, ++k) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("bad colour: " + hex);
        parts[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

// Moves each channel towards white for positive t and towards black for negative t, leaving alpha
// alone. A channel of 0.4 becomes 0.7 at t = 0.5 and 0.2 at t = -0.5. Values of t from -1 to 1
// keep the channels in range.
Color Color::Shade(float t) const {
    if (t >= 0) return {r + (1 - r) * t, g + (1 - g) * t, b + (1 - b) * t, a};
    return {r * (1 + t), g * (1 + t), b * (1 + t), a};
}

namespace shape {

Sdf Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Sdf RoundRect(float cx, float cy, float halfW, float halfH, float radius) {
    // Capped at the smaller half side, as a larger radius would turn the inner box inside out.
    // With radius and both halves equal the shape is a circle.
    radius = std::min({radius, halfW, halfH});
    return [=](float x, float y) {
        // Symmetry folds the point into one quarter, measured from the corner of the inner box.
        // For halves 10 and 5 and radius 2, the centre gives qx = -8 and qy = -3, so the result is
        // 0 - 3 - 2 = -5, the distance to the nearest side.
        float qx = std::fabs(x - cx) - (halfW - radius);
        float qy = std::fabs(y - cy) - (halfH - radius);
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Sdf Capsule(Point a, Point b, float r) {
    return [=](float x, float y) {
        float px = x - a.x, py = y - a.y, ex = b.x - a.x, ey = b.y - a.y;
        float len2 = ex * ex + ey * ey;
        // The nearest place on the segment, from 0 at a to 1 at b. For a = (0,0), b = (10,0), r =
        // 2 and the point (5,5), h is 0.5 and the distance 5 - 2 = 3. When both ends coincide h is
        // 0 and the shape is a circle.
        float h = len2 > 0 ? Clamp01((px * ex + py * ey) / len2) : 0;
        return std::hypot(px - ex * h, py - ey * h) - r;
    };
}

// Needs at least one point, as the first is read without a check. The outline closes itself from
// the last point to the first.
Sdf Polygon(std::vector<Point> v) {
    return [v = std::move(v)](float x, float y) {
        const std::size_t n = v.size();
        // Distances stay squared through the loop, so only one square root is needed at the end.
        float d = (x - v[0].x) * (x - v[0].x) + (y - v[0].y) * (y - v[0].y);
        float s = 1;
        for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
            float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
            float wx = x - v[i].x, wy = y - v[i].y;
            float len2 = ex * ex + ey * ey;
            float h = len2 > 0 ? Clamp01((wx * ex + wy * ey) / len2) : 0;
            float bx = wx - ex * h, by = wy - ey * h;
            d = std::min(d, bx * bx + by * by);
            // Tests whether a level ray from the point crosses this edge. Each crossing flips the
            // sign, so an odd number means inside and a negative result. Using >= at one end and <
            // at the other counts a corner shared by two edges once.
            bool c1 = y >= v[i].y, c2 = y<v[j].y, c3 = ex * wy> ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}

Sdf Ring(float cx, float cy, float r, float halfWidth) {
    // Distance to the circle's line, less half the band: r = 10 and halfWidth = 2 cover radii 8 to
    // 12.
    return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - halfWidth; };
}

Sdf Union(Sdf a, Sdf b) {
    // The smaller distance is negative when the point is inside either shape.
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Subtract(Sdf a, Sdf b) {
    // Negating b swaps its inside and outside, so what remains is inside a and outside b. Away
    // from the edge the result can fall short of the true distance, which shows mainly in wide
    // shadows.
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
Sdf Intersect(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

std::vector<Point> StarPoints(float cx, float cy, float outer, float inner, int points, float turn) {
    std::vector<Point> out;
    for (int i = 0; i < points * 2; ++i) {
        // Starting a quarter turn back puts the first tip at the top. Five points make 10 corners,
        // 36 degrees apart, with outer and inner radius taking turns.
        float angle = turn - std::numbers::pi_v<float> / 2 + static_cast<float>(i) * std::numbers::pi_v<float> / points;
        float r = i % 2 == 0 ? outer : inner;
        out.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return out;
}

std::vector<Point> RegularPolygon(float cx, float cy, float r, int sides, float turn) {
    std::vector<Point> out;
    for (int i = 0; i < sides; ++i) {
        // As with the star, the first corner is at the top when turn is 0.
        float angle = turn - std::numbers::pi_v<float> / 2 + static_cast<float>(i) * 2 * std::numbers::pi_v<float> / sides;
        out.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return out;
}

std::vector<Point> HeartPoints(float cx, float cy, float size) {
    // The classic parametric heart, scaled so that its width is about 2 * size.
    std::vector<Point> out;
    for (int i = 0; i < 96; ++i) {
        float t = static_cast<float>(i) / 96.0f * 2 * std::numbers::pi_v<float>;
        float x = 16 * std::pow(std::sin(t), 3.0f);
        float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        // The curve's y points up and the canvas's down, hence the minus. At t = 0 the curve gives
        // x = 0 and y = 13 - 5 - 2 - 1 = 5, the notch, placed 5/16 of size above cy.
        out.push_back({cx + x * size / 16.0f, cy - y * size / 16.0f});
    }
    return out;
}

}  // namespace shape

Paint Solid(Color c) {
    return [c](float, float) { return c; };
}

Paint VerticalGradient(Color top, Color bottom, float y0, float y1) {
    return [=](float, float y) {
        // Above y0 the top colour holds and below y1 the bottom one. An empty or reversed range
        // gives the top colour everywhere and avoids a division by zero.
        float t = y1 > y0 ? Clamp01((y - y0) / (y1 - y0)) : 0;
        return Color{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
                     top.a + (bottom.a - top.a) * t};
    };
}

Fonts::~Fonts() {
    // The fonts must be closed while SDL_ttf is still initialized, so this object has to go before
    // TTF_Quit.
    for (auto& [size, font] : open_) TTF_CloseFont(font);
}

TTF_Font* Fonts::Get(int size) {
    auto it = open_.find(size);
    if (it != open_.end()) return it->second;
    TTF_Font* font = path_.empty() ? nullptr : TTF_OpenFont(path_.c_str(), size);
    // A failed opening is remembered as null too, so that size is not tried again. The font stays
    // owned by this object, and callers must not close it.
    open_[size] = font;
    return font;
}

ArtCanvas::ArtCanvas(int width, int height)
    : width_(width), height_(height), rgba_(static_cast<std::size_t>(width) * height * 4, 0) {}

// Puts the colour over what is there. The position is not checked, so callers must pass only
// pixels inside the canvas.
void ArtCanvas::Blend(int x, int y, Color c, float coverage) {
    float a = Clamp01(c.a * coverage);
    // Leaving here also keeps outA above zero for the division in mix.
    if (a <= 0) return;
    std::uint8_t* p = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    float da = p[3] / 255.0f;
    float outA = a + da * (1 - a);
    auto mix = [&](float src, std::uint8_t dst) {
        // Weights both colours by their share of the final alpha. Half-opaque red over opaque
        // white gives a = 0.5 and outA = 1, so green is 0.5 and is stored as 128.
        float v = (src * a + dst / 255.0f * da * (1 - a)) / outA;
        return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f));
    };
    p[0] = mix(c.r, p[0]);
    p[1] = mix(c.g, p[1]);
    p[2] = mix(c.b, p[2]);
    p[3] = static_cast<std::uint8_t>(std::lround(outA * 255.0f));
}

void ArtCanvas::SetPixel(int x, int y, Color c) {
    // Pixels outside are ignored. Inside, the old value is replaced, alpha included, not blended.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    const float channels[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(std::lround(Clamp01(channels[i]) * 255.0f));
}

void ArtCanvas::Fill(const Sdf& sdf, const Paint& paint) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // Makes a smooth edge one pixel wide: a distance of -0.5 or less covers fully, 0
            // covers half, and 0.5 or more not at all.
            float coverage = Clamp01(0.5f - sdf(px, py));
            if (coverage > 0) Blend(x, y, paint(px, py), coverage);
        }
    }
}

void ArtCanvas::Stroke(const Sdf& sdf, float width, Color color) {
    const float half = width / 2;
    // The line is centred on the edge: a width of 4 reaches 2 pixels inward and 2 outward.
    Fill([&](float x, float y) { return std::fabs(sdf(x, y)) - half; }, color);
}

void ArtCanvas::Shadow(const Sdf& sdf, float dx, float dy, float softness, Color color) {
    // At least one pixel, which rules out dividing by zero and makes the hardest shadow as sharp
    // as a filled edge.
    softness = std::max(softness, 1.0f);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // Moving the sample back by the offset moves the shadow forward by it.
            float d = sdf(x + 0.5f - dx, y + 0.5f - dy);
            float coverage = Clamp01(0.5f - d / softness);
            // Squaring thins the outer part of the fade. With softness 8, coverage is 1 at a
            // distance of -4, 0.25 at the edge and 0 at 4.
            if (coverage > 0) Blend(x, y, color, coverage * coverage);
        }
    }
}

void ArtCanvas::Text(Fonts& fonts, const std::string& text, float cx, float cy, int size, float maxWidth, Color color) {
    if (text.empty()) return;
    TTF_Font* font = nullptr;
    // Shrinks one size at a time until the text fits. When it is still too wide at 6, nothing is
    // drawn.
    for (; size >= 6; --size) {
        font = fonts.Get(size);
        if (font == nullptr) return;
        int w = 0, h = 0;
        if (TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 && w <= maxWidth) break;
    }
    if (font == nullptr || size < 6) return;
    // Rendered in white because only the glyphs' alpha is used; the colour comes in through Blend.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (rendered == nullptr) return;
    // Fixes the pixel layout, so that the top 8 bits of each value are the alpha read below.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (argb == nullptr) return;
    const int left = static_cast<int>(std::lround(cx - argb->w / 2.0f));
    const int top = static_cast<int>(std::lround(cy - argb->h / 2.0f));
    for (int y = 0; y < argb->h; ++y) {
        // Rows are found by pitch, in bytes, because a surface may pad them beyond its width.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            int tx = left + x, ty = top + y;
            // Clipped here, since Blend does not check and centred text may reach over the border.
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            float alpha = static_cast<float>((row[x] >> 24) & 0xFF) / 255.0f;
            if (alpha > 0) Blend(tx, ty, color, alpha);
        }
    }
    SDL_FreeSurface(argb);
}

namespace {

// An SDL stream that appends what is written to a string; the encoder writes front to back and
// only asks where it is.
std::string& SinkOf(SDL_RWops* rw) { return *static_cast<std::string*>(rw->hidden.unknown.data1); }
Sint64 SinkSize(SDL_RWops* rw) { return static_cast<Sint64>(SinkOf(rw).size()); }
Sint64 SinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    // A move by zero from the current place or the end is only a question about the position, and
    // as writing only appends, both are the size so far.
    if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) return SinkSize(rw);
    return SDL_SetError("the PNG sink cannot seek");
}
size_t SinkRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t SinkWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    SinkOf(rw).append(static_cast<const char*>(data), size * count);
    // SDL expects the number of objects written, not of bytes.
    return count;
}
// Frees nothing: EncodePng owns both the stream and the string behind it.
int SinkClose(SDL_RWops*) { return 0; }

}  // namespace

std::optional<std::string> ArtCanvas::EncodePng() const {
    // The surface borrows the canvas's pixels without copying them, so rgba_ must stay in place
    // until the surface is freed. Freeing it leaves the pixels alone.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba_.data()), width_, height_, 32,
                                                              width_ * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return std::nullopt;
    std::string png;
    SDL_RWops* sink = SDL_AllocRW();
    bool ok = sink != nullptr;
    if (ok) {
        sink->size = SinkSize;
        sink->seek = SinkSeek;
        sink->read = SinkRead;
        sink->write = SinkWrite;
        sink->close = SinkClose;
        sink->hidden.unknown.data1 = &png;
        // The 0 tells the encoder not to close the stream, which is why it is freed by hand below.
        // A partly written string is dropped on failure.
        ok = IMG_SavePNG_RW(surface, sink, 0) == 0;
        SDL_FreeRW(sink);
    }
    SDL_FreeSurface(surface);
    if (!ok) return std::nullopt;
    return png;
}

}  // namespace art
