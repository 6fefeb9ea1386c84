// art-generator: draws the game's placeholder art as PNG files.
//
//   art-generator --plan tools/art/art.json --out <dir> [--font DejaVuSans-Bold.ttf] [--stamp file]
//
// Writes <dir>/Bundles/<bundle>/<name>.png for every sprite of the plan, the per-page sprites
// (the page icon "bt_pageicon_notpressed", "page_background", "slot_frame" and one
// "sticker_<id>" per sticker) and the rarity icons "icon_<Rarity>_sticker" of "rarity-icons",
// then <dir>/art-index.json listing every file written. The drawing is deterministic, so the
// same plan gives the same bytes.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "ArtCanvas.h"
#include "platform/base/AtomicFile.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace art;

namespace {

const Color WHITE{1, 1, 1, 1};
const Color INK{0.13f, 0.13f, 0.15f, 1};

// Dark text on light colours, white on dark ones.
Color TextOn(Color c) {
    // The usual luma weights, in which green counts most; alpha is ignored. For #ffd54f the sum is
    // about 0.299 + 0.490 + 0.036 = 0.83, above 0.6, so the text on it is dark.
    float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return luma > 0.6f ? INK : WHITE;
}

// HSV to RGB with the hue in turns, not degrees; whole turns are dropped. fmod keeps the sign, so
// the hue has to be zero or more. For hue 0.137, s 0.65, v 0.92: h = 0.822 falls in sector 0, p =
// 0.322 and t = 0.814, which gives the yellow (0.92, 0.81, 0.32).
Color FromHue(float hue, float s, float v) {
    float h = std::fmod(hue, 1.0f) * 6;
    int i = static_cast<int>(h);
    float f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i % 6) {
        case 0:
            return {v, t, p, 1};
        case 1:
            return {q, v, p, 1};
        case 2:
            return {p, v, t, 1};
        case 3:
            return {p, q, v, 1};
        case 4:
            return {t, p, v, 1};
        default:
            return {v, p, q, 1};
    }
}

// One set of parameters for all kinds of drawing; each Draw function reads just the fields it
// needs. Plan fills some of these by position, so the order of the members matters.
struct Job {
    std::string kind;
    int width = 64;
    int height = 64;
    Color color;
    // Read by DrawBackground only; the other kinds draw as if it were 1.
    float alpha = 1;
    std::string label;
    // The symbol's name for Glyph, read only for the kind "icon".
    std::string glyph;
    // Stickers and pages.
    int id = 0;
    // The page's number counted from 1, printed on the page icon.
    int index = 0;
    // The rarity's colour behind a sticker's number, or the bottom colour of a "gradient".
    Color accent;
};

// Measured on the shorter side, so a centred circle with a share below 0.5 stays inside a canvas
// that is not square.
float Radius(const ArtCanvas& c, float share) { return std::min(c.width(), c.height()) * share; }

void DrawBackground(ArtCanvas& c, const Job& j) {
    const float w = c.width(), h = c.height();
    c.Fill(shape::RoundRect(w / 2, h / 2, w / 2, h / 2, 0),
           VerticalGradient(j.color.Shade(0.15f).WithAlpha(j.alpha), j.color.Shade(-0.35f).WithAlpha(j.alpha), 0, h));
    if (j.alpha < 1) return;  // overlays stay plain
    for (float y = 24; y < h; y += 48) {
        // Every other row starts half a step further right, which staggers the dots: y = 24 gives
        // 24 / 48 = 0, even, so x starts at 24; y = 72 gives 1, odd, so x starts at 48.
        for (float x = (static_cast<int>(y / 48) % 2 == 0 ? 24.0f : 48.0f); x < w; x += 48) {
            c.Fill(shape::Circle(x, y, 5), WHITE.WithAlpha(0.07f));
        }
    }
}

void DrawPanel(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height(), r = Radius(c, 0.08f);
    // Raised by 2 pixels and inset, so the body spans 6 to h - 10 vertically. The wider margin at
    // the bottom leaves room for the shadow, which is shifted down by 4.
    auto body = shape::RoundRect(w / 2, h / 2 - 2, w / 2 - 6, h / 2 - 8, r);
    c.Shadow(body, 0, 4, 6, Color{0, 0, 0, 0.35f});
    c.Fill(body, VerticalGradient(j.color.Shade(0.12f), j.color.Shade(-0.12f), 0, h));
    c.Stroke(body, 4, j.color.Shade(-0.45f));
    if (!j.label.empty()) {
        // On a short panel the label sits in the middle, on a tall one near the top like a title.
        // With h = 60 the size is 18 and y = min(30, 32) = 30; with h = 300 the size stops at 40
        // and y = min(150, 54) = 54.
        float size = std::min(h * 0.3f, 40.0f);
        c.Text(fonts, j.label, w / 2, std::min(h * 0.5f, size + 14), static_cast<int>(size), w - 40, TextOn(j.color));
    }
}

void DrawPack(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height();
    auto body = shape::RoundRect(w / 2, h / 2, w / 2 - 8, h / 2 - 8, 14);
    c.Shadow(body, 3, 5, 7, Color{0, 0, 0, 0.4f});
    c.Fill(body, VerticalGradient(j.color.Shade(0.35f), j.color.Shade(-0.35f), 0, h));
    // Crimped seals at both ends.
    for (float y : {22.0f, h - 22.0f}) {
        // The strip is 28 pixels high around y = 22, so it starts at 8, exactly at the body's
        // edge. It is as wide as the canvas, and the intersection cuts it to the body's rounded
        // corners.
        c.Fill(shape::Intersect(body, shape::RoundRect(w / 2, y, w / 2, 14, 0)), j.color.Shade(-0.5f));
        for (float x = 14; x < w - 10; x += 10) c.Fill(shape::Capsule({x, y - 10}, {x, y + 10}, 1.2f), WHITE.WithAlpha(0.25f));
    }
    // A shine across the foil.
    c.Fill(shape::Intersect(body, shape::Polygon({{0, h * 0.55f}, {w, h * 0.25f}, {w, h * 0.35f}, {0, h * 0.65f}})),
           WHITE.WithAlpha(0.18f));
    const Color gold = Color::Parse("#ffd54f");
    auto star = shape::Polygon(shape::StarPoints(w / 2, h * 0.43f, w * 0.26f, w * 0.11f, 5));
    c.Shadow(star, 0, 3, 4, Color{0, 0, 0, 0.35f});
    c.Fill(star, VerticalGradient(gold.Shade(0.4f), gold.Shade(-0.2f), h * 0.3f, h * 0.56f));
    c.Stroke(star, 2, gold.Shade(-0.5f));
    // The text's drop shadow: the same label, size and width limit, 1 pixel right and 2 down. The
    // limits have to match the white copy's, or the two could shrink to different sizes and no
    // longer line up.
    c.Text(fonts, j.label, w / 2 + 1, h * 0.72f + 2, 26, w - 30, Color{0, 0, 0, 0.5f});
    c.Text(fonts, j.label, w / 2, h * 0.72f, 26, w - 30, WHITE);
    // The outline comes last because the seals and the shine run right up to the body's edge and
    // would otherwise lie over it.
    c.Stroke(body, 3, j.color.Shade(-0.6f));
}

void DrawCard(ArtCanvas& c, const Job& j) {
    const float w = c.width(), h = c.height();
    auto body = shape::RoundRect(w / 2, h / 2, w / 2 - 6, h / 2 - 6, 16);
    c.Shadow(body, 2, 4, 6, Color{0, 0, 0, 0.35f});
    c.Fill(body, VerticalGradient(j.color, j.color.Shade(-0.08f), 0, h));
    c.Stroke(body, 3, Color::Parse("#b0bec5"));
    // The window spans 0.11 to 0.77 of the height, which leaves a plain strip of card below it.
    auto window = shape::RoundRect(w / 2, h * 0.44f, w / 2 - 20, h * 0.33f, 10);
    c.Fill(window, Color::Parse("#eceff1"));
    c.Stroke(window, 2, Color::Parse("#cfd8dc"));
}

void DrawCardBack(ArtCanvas& c, const Job& j) {
    const float w = c.width(), h = c.height();
    auto body = shape::RoundRect(w / 2, h / 2, w / 2 - 6, h / 2 - 6, 16);
    c.Shadow(body, 2, 4, 6, Color{0, 0, 0, 0.35f});
    c.Fill(body, VerticalGradient(j.color.Shade(0.2f), j.color.Shade(-0.3f), 0, h));
    for (float y = 40; y < h - 20; y += 44) {
        for (float x = 40; x < w - 20; x += 44) {
            c.Fill(shape::Intersect(body, shape::Polygon(shape::StarPoints(x, y, 10, 4, 5))), WHITE.WithAlpha(0.2f));
        }
    }
    c.Stroke(shape::RoundRect(w / 2, h / 2, w / 2 - 16, h / 2 - 16, 10), 3, WHITE.WithAlpha(0.8f));
    c.Stroke(body, 3, j.color.Shade(-0.6f));
}

void DrawTag(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height();
    // The corner radius equals half the body's height, so a tag wider than it is tall gets fully
    // round ends.
    auto body = shape::RoundRect(w / 2, h / 2, w / 2 - 3, h / 2 - 3, h / 2 - 3);
    c.Fill(body, VerticalGradient(j.color.Shade(0.2f), j.color.Shade(-0.2f), 0, h));
    c.Stroke(body, 2, WHITE);
    c.Text(fonts, j.label, w / 2, h / 2, static_cast<int>(h * 0.55f), w - 12, WHITE);
}

void DrawButton(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height();
    const float r = h / 2 - 4;
    // Base and face have the same size but lie 4 pixels apart, so the darker base shows as a lip
    // under the face. The label is centred on the face, not on the canvas.
    auto base = shape::RoundRect(w / 2, h / 2 + 2, w / 2 - 4, h / 2 - 6, r);
    auto top = shape::RoundRect(w / 2, h / 2 - 2, w / 2 - 4, h / 2 - 6, r);
    c.Fill(base, j.color.Shade(-0.45f));
    c.Fill(top, VerticalGradient(j.color.Shade(0.2f), j.color.Shade(-0.1f), 0, h));
    c.Text(fonts, j.label, w / 2, h / 2 - 2, static_cast<int>(h * 0.42f), w - 2 * r, TextOn(j.color));
}

// Builds the symbol `name` around (cx, cy); all offsets are multiples of s, with y pointing down.
// Nothing is drawn here: the result is one distance function, so parts cut out with Subtract let
// whatever was painted before show through. Throws for an unknown name.
Sdf Glyph(const std::string& name, float cx, float cy, float s) {
    using shape::Capsule;
    using shape::Polygon;
    // The speaker, the note and the slash are built before the name is looked at because several
    // names share them: the "Off" forms are the "On" shape or its base with the slash added.
    auto speaker = Polygon({{cx - s * 0.7f, cy - s * 0.25f},
                            {cx - s * 0.35f, cy - s * 0.25f},
                            {cx + s * 0.05f, cy - s * 0.6f},
                            {cx + s * 0.05f, cy + s * 0.6f},
                            {cx - s * 0.35f, cy + s * 0.25f},
                            {cx - s * 0.7f, cy + s * 0.25f}});
    auto note = shape::Union(shape::Union(shape::Circle(cx - s * 0.2f, cy + s * 0.45f, s * 0.24f),
                                          Capsule({cx + s * 0.02f, cy + s * 0.45f}, {cx + s * 0.02f, cy - s * 0.6f}, s * 0.07f)),
                             Capsule({cx + s * 0.02f, cy - s * 0.6f}, {cx + s * 0.42f, cy - s * 0.3f}, s * 0.08f));
    auto slash = Capsule({cx - s * 0.65f, cy - s * 0.65f}, {cx + s * 0.65f, cy + s * 0.65f}, s * 0.09f);
    if (name == "close") {
        return shape::Union(Capsule({cx - s * 0.5f, cy - s * 0.5f}, {cx + s * 0.5f, cy + s * 0.5f}, s * 0.13f),
                            Capsule({cx - s * 0.5f, cy + s * 0.5f}, {cx + s * 0.5f, cy - s * 0.5f}, s * 0.13f));
    }
    if (name == "home") {
        auto roof = Polygon({{cx, cy - s * 0.75f}, {cx + s * 0.75f, cy - s * 0.05f}, {cx - s * 0.75f, cy - s * 0.05f}});
        auto body = shape::RoundRect(cx, cy + s * 0.3f, s * 0.5f, s * 0.38f, s * 0.05f);
        auto door = shape::RoundRect(cx, cy + s * 0.45f, s * 0.14f, s * 0.25f, s * 0.04f);
        // The body's top (-0.08 s) overlaps the roof's base (-0.05 s), so no seam shows. The door
        // reaches 0.70 s, just past the body's bottom at 0.68 s, so the cut is open below.
        return shape::Subtract(shape::Union(roof, body), door);
    }
    if (name == "album") {
        // Each page ends 0.02 s from the middle, which leaves a gap of 0.04 s between them as the
        // spine.
        auto left = shape::RoundRect(cx - s * 0.34f, cy, s * 0.32f, s * 0.55f, s * 0.06f);
        auto right = shape::RoundRect(cx + s * 0.34f, cy, s * 0.32f, s * 0.55f, s * 0.06f);
        auto lines = shape::Union(Capsule({cx - s * 0.55f, cy - s * 0.25f}, {cx - s * 0.15f, cy - s * 0.25f}, s * 0.04f),
                                  Capsule({cx + s * 0.15f, cy - s * 0.25f}, {cx + s * 0.55f, cy - s * 0.25f}, s * 0.04f));
        return shape::Subtract(shape::Union(left, right), lines);
    }
    if (name == "settings") {
        std::vector<Point> teeth;
        for (int i = 0; i < 32; ++i) {
            float a = i * std::numbers::pi_v<float> / 16;
            // The 32 points lie 11.25 degrees apart and change radius in pairs: i = 0 and 1 are
            // outer, 2 and 3 inner, 4 and 5 outer again. Each group of four makes one flat-topped
            // tooth, eight in all.
            float r = (i / 2) % 2 == 0 ? s * 0.7f : s * 0.52f;
            teeth.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        return shape::Subtract(Polygon(teeth), shape::Circle(cx, cy, s * 0.24f));
    }
    if (name == "gift") {
        auto box = shape::RoundRect(cx, cy + s * 0.2f, s * 0.55f, s * 0.42f, s * 0.05f);
        auto lid = shape::RoundRect(cx, cy - s * 0.3f, s * 0.65f, s * 0.14f, s * 0.05f);
        auto ribbon = shape::RoundRect(cx, cy, s * 0.1f, s * 0.62f, 0);
        auto bow = shape::Union(shape::Ring(cx - s * 0.2f, cy - s * 0.55f, s * 0.16f, s * 0.05f),
                                shape::Ring(cx + s * 0.2f, cy - s * 0.55f, s * 0.16f, s * 0.05f));
        // The ribbon is cut from box and lid before the bow is added. The bow overlaps the
        // ribbon's upper end, so subtracting last would cut into the bow as well.
        return shape::Union(shape::Subtract(shape::Union(box, lid), ribbon), bow);
    }
    if (name == "soundOn") {
        // Stands in for a half-plane: it covers x from 0.1 s to 1.1 s and keeps only the
        // right-hand arcs of the rings. The speaker ends at 0.05 s, so the arcs stay clear of it.
        auto half = shape::RoundRect(cx + s * 0.6f, cy, s * 0.5f, s, 0);
        auto waves = shape::Intersect(
            shape::Union(shape::Ring(cx, cy, s * 0.35f, s * 0.06f), shape::Ring(cx, cy, s * 0.62f, s * 0.06f)), half);
        return shape::Union(speaker, waves);
    }
    if (name == "soundOff") return shape::Union(speaker, slash);
    if (name == "musicOn") return note;
    if (name == "musicOff") return shape::Union(note, slash);
    if (name == "left")
        return Polygon({{cx - s * 0.45f, cy}, {cx + s * 0.35f, cy - s * 0.55f}, {cx + s * 0.35f, cy + s * 0.55f}});
    if (name == "right")
        return Polygon({{cx + s * 0.45f, cy}, {cx - s * 0.35f, cy + s * 0.55f}, {cx - s * 0.35f, cy - s * 0.55f}});
    throw std::invalid_argument("unknown glyph: " + name);
}

void DrawIcon(ArtCanvas& c, const Job& j) {
    const float w = c.width(), h = c.height(), r = Radius(c, 0.44f);
    auto disc = shape::Circle(w / 2, h / 2 - 1, r);
    c.Shadow(disc, 0, 3, 4, Color{0, 0, 0, 0.4f});
    // The gradient runs over the disc's own height and not the canvas's, so the full range of
    // shades is seen on it.
    c.Fill(disc, VerticalGradient(j.color.Shade(0.25f), j.color.Shade(-0.2f), h / 2 - r, h / 2 + r));
    c.Stroke(disc, 3, j.color.Shade(-0.5f));
    // The glyph shares the disc's raised centre. The longest reach of any glyph is the slash's
    // end, about 1.01 s from the centre, or 0.63 r with this scale, so every symbol stays within
    // the disc.
    c.Fill(Glyph(j.glyph, w / 2, h / 2 - 1, r * 0.62f), WHITE);
}

void DrawSpinner(ArtCanvas& c, const Job& j) {
    const float w = c.width(), h = c.height(), r = Radius(c, 0.36f);
    for (int i = 0; i < 8; ++i) {
        // With y down, -pi/2 is straight up and growing angles go clockwise. Opacity rises from
        // 0.2 for the top dot to 0.9 for the last one, at the upper left, so the ring reads as a
        // trail.
        float a = -std::numbers::pi_v<float> / 2 + i * std::numbers::pi_v<float> / 4;
        c.Fill(shape::Circle(w / 2 + r * std::cos(a), h / 2 + r * std::sin(a), Radius(c, 0.09f)),
               j.color.WithAlpha(0.2f + 0.1f * static_cast<float>(i)));
    }
}

void DrawBar(ArtCanvas& c, const Job& j) {
    const float w = c.width(), h = c.height();
    // Up to a height of 50 the ends are fully round, since half the body is then 24 or less;
    // taller bars keep corners of 24.
    auto body = shape::RoundRect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, std::min(h / 2 - 1, 24.0f));
    c.Fill(body, VerticalGradient(j.color.Shade(0.2f), j.color.Shade(-0.2f), 0, h));
    c.Stroke(body, 2, j.color.Shade(-0.5f));
}

void DrawLogo(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height();
    for (int i = 0; i < 5; ++i) {
        // The stars stand at 10, 30, 50, 70 and 90 percent of the width, alternately near the top
        // and the bottom edge.
        float x = w * (0.1f + 0.2f * i), y = i % 2 == 0 ? h * 0.15f : h * 0.85f;
        c.Fill(shape::Polygon(shape::StarPoints(x, y, h * 0.09f, h * 0.04f, 5)), j.color.WithAlpha(0.8f));
    }
    // The outline is made of nine dark copies at offsets of -3, 0 and 3 in both directions, with
    // the coloured text on top. All ten calls share size and width limit so that they shrink
    // alike.
    for (int dx = -3; dx <= 3; dx += 3) {
        for (int dy = -3; dy <= 3; dy += 3)
            c.Text(fonts, j.label, w / 2 + dx, h / 2 + dy, static_cast<int>(h * 0.32f), w - 20, INK);
    }
    c.Text(fonts, j.label, w / 2, h / 2, static_cast<int>(h * 0.32f), w - 20, j.color);
}

void DrawFrame(ArtCanvas& c, const Job& j) {
    const float w = c.width(), h = c.height();
    auto body = shape::RoundRect(w / 2, h / 2, w / 2 - 5, h / 2 - 5, 14);
    c.Fill(body, j.color.WithAlpha(0.15f));
    c.Stroke(body, 5, j.color);
}

// The shapes repeat every eight indices. An index of -1, from a sticker with id 0, matches no case
// and gets the default triangle.
Sdf Emblem(int index, float cx, float cy, float s) {
    switch (index % 8) {
        case 0:
            return shape::Circle(cx, cy, s * 0.8f);
        case 1:
            // A five-pointed star reaches further up (1.0 s) than down (about 0.81 s); the small
            // shift down makes it look centred.
            return shape::Polygon(shape::StarPoints(cx, cy + s * 0.08f, s, s * 0.45f, 5));
        case 2:
            return shape::Polygon(shape::HeartPoints(cx, cy - s * 0.05f, s * 0.9f));
        case 3:
            return shape::Polygon(shape::RegularPolygon(cx, cy, s, 4));
        case 4:
            return shape::Polygon(shape::RegularPolygon(cx, cy, s * 0.9f, 6, std::numbers::pi_v<float> / 6));
        case 5: {
            Sdf flower = shape::Circle(cx, cy, s * 0.35f);
            for (int i = 0; i < 6; ++i) {
                float a = i * std::numbers::pi_v<float> / 3;
                // Neighbouring petal centres are 0.5 s apart and each petal has a radius of 0.32
                // s, so they overlap. They reach inwards to 0.18 s, well inside the 0.35 s core,
                // so the flower has no holes.
                flower = shape::Union(flower, shape::Circle(cx + s * 0.5f * std::cos(a), cy + s * 0.5f * std::sin(a), s * 0.32f));
            }
            return flower;
        }
        case 6:
            // A crescent: the second circle, shifted right and up, bites into the first.
            return shape::Subtract(shape::Circle(cx, cy, s * 0.8f), shape::Circle(cx + s * 0.38f, cy - s * 0.2f, s * 0.62f));
        default:
            return shape::Polygon(shape::RegularPolygon(cx, cy + s * 0.15f, s, 3));
    }
}

void DrawSticker(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height();
    auto body = shape::RoundRect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 22);
    c.Fill(body, VerticalGradient(j.color.Shade(0.55f), j.color.Shade(0.05f), 0, h));
    for (int i = 0; i < 6; ++i) {
        float x = w * (0.15f + 0.14f * i), y = (i % 2 == 0 ? 0.2f : 0.32f) * h;
        c.Fill(shape::Intersect(body, shape::Circle(x, y, 6)), WHITE.WithAlpha(0.35f));
    }
    // The colour depends on the id alone, so a sticker keeps it when others are added or moved.
    // Shapes repeat after eight ids but the hue does not: ids 1 and 9 are both circles, with hues
    // 0.137 and 0.233.
    const Color fill = FromHue(static_cast<float>(j.id) * 0.137f, 0.65f, 0.92f);
    // Sticker ids count from 1 and emblems from 0.
    auto emblem = Emblem(j.id - 1, w / 2, h * 0.44f, w * 0.28f);
    c.Shadow(emblem, 3, 5, 6, Color{0, 0, 0, 0.35f});
    c.Fill(emblem, VerticalGradient(fill.Shade(0.35f), fill.Shade(-0.25f), h * 0.2f, h * 0.7f));
    c.Stroke(emblem, 4, fill.Shade(-0.55f));
    auto plate = shape::RoundRect(w / 2, h * 0.84f, w / 2 - 18, h * 0.09f, h * 0.09f);
    c.Fill(plate, WHITE.WithAlpha(0.9f));
    c.Text(fonts, j.label, w / 2, h * 0.84f, static_cast<int>(h * 0.1f), w - 50, INK);
    auto badge = shape::Circle(w * 0.17f, h * 0.15f, w * 0.11f);
    c.Fill(badge, j.accent);
    c.Stroke(badge, 2, WHITE);
    // The width limit of 0.18 w is less than the badge's diameter of 0.22 w, so long numbers
    // shrink to stay inside.
    c.Text(fonts, std::to_string(j.id), w * 0.17f, h * 0.15f, static_cast<int>(w * 0.1f), w * 0.18f, TextOn(j.accent));
    // The rim goes on last so that it lies over the background's edge and anything that reaches
    // it.
    c.Stroke(body, 6, WHITE);
}

void DrawRarityIcon(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height(), r = Radius(c, 0.45f);
    auto gem = shape::Polygon(shape::RegularPolygon(w / 2, h / 2, r, 6, std::numbers::pi_v<float> / 6));
    c.Fill(gem, VerticalGradient(j.color.Shade(0.4f), j.color.Shade(-0.3f), h / 2 - r, h / 2 + r));
    c.Stroke(gem, 3, j.color.Shade(-0.55f));
    // A slanted band of light over the upper part, from 0.5 h at the left to 0.32 h at the right,
    // cut to the gem's outline.
    c.Fill(shape::Intersect(gem, shape::Polygon({{0, 0}, {w, 0}, {w, h * 0.32f}, {0, h * 0.5f}})), WHITE.WithAlpha(0.25f));
    // Takes one byte, so the name has to start with an ASCII character for this to be a whole
    // letter. An empty name gives an empty string and does not throw.
    c.Text(fonts, j.label.substr(0, 1), w / 2, h / 2, static_cast<int>(h * 0.5f), w * 0.7f, TextOn(j.color));
}

void DrawPageIcon(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height();
    auto body = shape::RoundRect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 14);
    c.Fill(body, VerticalGradient(j.color.Shade(0.25f), j.color.Shade(-0.25f), 0, h));
    c.Stroke(body, 4, WHITE);
    c.Text(fonts, std::to_string(j.index), w / 2, h * 0.42f, static_cast<int>(h * 0.45f), w - 16, TextOn(j.color));
    c.Text(fonts, j.label, w / 2, h * 0.78f, static_cast<int>(h * 0.16f), w - 14, TextOn(j.color));
}

void DrawPageBackground(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const float w = c.width(), h = c.height();
    auto paper = shape::RoundRect(w / 2, h / 2, w / 2 - 6, h / 2 - 6, 18);
    c.Shadow(paper, 0, 4, 6, Color{0, 0, 0, 0.35f});
    // Both shades lie well towards white, which is why the title uses a dark shade of the page's
    // colour and not TextOn.
    c.Fill(paper, VerticalGradient(j.color.Shade(0.8f), j.color.Shade(0.55f), 0, h));
    c.Stroke(shape::RoundRect(w / 2, h / 2, w / 2 - 22, h / 2 - 22, 12), 3, j.color.Shade(-0.2f));
    c.Stroke(paper, 4, j.color.Shade(-0.45f));
    c.Text(fonts, j.label, w / 2, 56, 40, w - 80, j.color.Shade(-0.55f));
}

// The splash's sticker, in the engine's orientation (x right, y up, origin at the centre).
namespace splash {

struct Rgba {
    float r, g, b, a;
};

constexpr Rgba DEEP_AMBER{1.f, 0.627f, 0.f, 1.f};
constexpr Rgba WHITE_RGBA{1.f, 1.f, 1.f, 1.f};
constexpr Rgba SHADOW{0.02f, 0.03f, 0.12f, 0.45f};

// Source over destination, straight alpha.
Rgba Over(Rgba dst, Rgba src, float coverage) {
    const float a = src.a * std::clamp(coverage, 0.f, 1.f);
    const float outA = a + dst.a * (1 - a);
    // Both layers fully transparent: there is no colour to work out, and mix would divide by zero.
    if (outA <= 0) return {0, 0, 0, 0};
    // Each colour is weighted by the opacity it contributes, then divided by the total to get back
    // to straight alpha. White at coverage 0.5 over the plain shadow: a = 0.5, outA = 0.5 + 0.45 *
    // 0.5 = 0.725, red = (0.5 + 0.02 * 0.225) / 0.725 = 0.70.
    auto mix = [&](float s, float d) { return (s * a + d * dst.a * (1 - a)) / outA; };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), outA};
}

// Coverage of a shape from its signed distance (negative inside), one pixel of smoothing.
float Coverage(float distance, float softness = 1.f) { return std::clamp(0.5f - distance / softness, 0.f, 1.f); }

float RoundedSquare(float x, float y, float halfSize, float radius) {
    // fabs folds the square into one quadrant; q is then the distance past an inner square that is
    // smaller by the radius. With half size 200 and radius 64, the centre gives q = -136 and a
    // result of -136 - 64 = -200, and the edge point (200, 0) gives qx = 64 and a result of 64 -
    // 64 = 0.
    const float qx = std::fabs(x) - halfSize + radius;
    const float qy = std::fabs(y) - halfSize + radius;
    const float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
    return outside + std::min(std::max(qx, qy), 0.f) - radius;
}

using Star = std::array<std::array<float, 2>, 10>;

Star StarPoints(float outer, float inner) {
    Star points{};
    for (int i = 0; i < 10; ++i) {
        // Starts at +pi/2, which is straight up because y points up here, and steps by 36 degrees.
        // Even points are tips, odd ones the notches between them.
        const float angle = std::numbers::pi_v<float> / 2 + static_cast<float>(i) * std::numbers::pi_v<float> / 5;
        const float radius = i % 2 == 0 ? outer : inner;
        points[static_cast<size_t>(i)] = {radius * std::cos(angle), radius * std::sin(angle)};
    }
    return points;
}

float StarDistance(const Star& star, float x, float y) {
    float best = 1e9f;
    bool inside = false;
    // j trails i by one and starts at the last point, so the edge that closes the outline is
    // covered too.
    for (size_t i = 0, j = star.size() - 1; i < star.size(); j = i++) {
        const float ax = star[j][0], ay = star[j][1], bx = star[i][0], by = star[i][1];
        const float ex = bx - ax, ey = by - ay;
        // The nearest point on the edge as a fraction of its length, clamped to the two ends. The
        // division needs edges of non-zero length, which holds as long as neighbouring points
        // differ.
        const float t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.f, 1.f);
        best = std::min(best, std::hypot(x - ax - ex * t, y - ay - ey * t));
        // Even-odd test: counts the edges crossed by a ray going right from the point. The first
        // condition holds only when the ends lie on different sides of y, so by - ay cannot be
        // zero in the division, and a corner shared by two edges is not counted twice.
        if ((ay > y) != (by > y) && x < (bx - ax) * (y - ay) / (by - ay) + ax) inside = !inside;
    }
    return inside ? -best : best;
}

}  // namespace splash

// A white star on an amber sticker with a white rim, turned a little as if just glued, over a
// soft shadow; composed in floating point and rounded once per pixel. Drawn for a 512 square
// and scaled with the size.
void DrawSplashLogo(ArtCanvas& c, const Job& j) {
    using namespace splash;
    const int width = c.width(), height = c.height();
    const float size = static_cast<float>(std::min(width, height));
    // Lengths below are given for a 512 square and multiplied by this. The 1-pixel smoothing is
    // not, so edges stay equally sharp at any size.
    const float unit = size / 512.f;
    const float tilt = -8.f * std::numbers::pi_v<float> / 180.f;
    const Star star = StarPoints(140 * unit, 58 * unit);
    // The plan's colour is taken as opaque; its alpha has no effect here.
    const Rgba amber{j.color.r, j.color.g, j.color.b, 1.f};
    for (int row = 0; row < height; ++row) {
        for (int px = 0; px < width; ++px) {
            // Samples the pixel's centre, measured from the middle of the canvas; the next line
            // also turns y upwards. On a 512 square, column 0 is x = -255.5 and row 0 is y =
            // 255.5.
            const float x = static_cast<float>(px) + 0.5f - static_cast<float>(width) / 2;
            const float y = static_cast<float>(height) / 2 - (static_cast<float>(row) + 0.5f);
            // The sample point is turned back instead of turning the shapes, so the distance
            // functions can stay upright. The sticker appears turned 8 degrees clockwise, and
            // since a rotation keeps lengths, the distances are still in pixels.
            const float sx = x * std::cos(tilt) + y * std::sin(tilt);
            const float sy = -x * std::sin(tilt) + y * std::cos(tilt);
            Rgba p{0, 0, 0, 0};
            // Layers go on from the bottom up, so the order of these calls matters. The shadow's
            // centre is 10 units right and 16 down in the turned frame; the softness of 22 fades
            // it from full at 11 units inside its edge to nothing at 11 outside.
            p = Over(p, SHADOW, Coverage(RoundedSquare(sx - 10 * unit, sy + 16 * unit, 200 * unit, 64 * unit), 22 * unit));
            p = Over(p, WHITE_RGBA, Coverage(RoundedSquare(sx, sy, 200 * unit, 64 * unit)));
            // Goes from about 0.92 at the amber square's top to 0.08 at its bottom. It scales blue
            // fully and green only slightly, so the amber deepens towards orange below. The
            // square's half size of 178 against the white one's 200 leaves a rim of 22 units.
            const float shade = std::clamp(0.5f + sy / (420 * unit), 0.f, 1.f);
            p = Over(p, Rgba{amber.r, amber.g * (0.85f + 0.15f * shade), amber.b * shade, 1.f},
                     Coverage(RoundedSquare(sx, sy, 178 * unit, 46 * unit)));
            // The star's own soft shadow, 6 units right and 10 down; it has to come before the
            // white star that covers most of it.
            p = Over(p, Rgba{DEEP_AMBER.r, DEEP_AMBER.g, DEEP_AMBER.b, 0.55f},
                     Coverage(StarDistance(star, sx - 6 * unit, sy + 10 * unit), 6 * unit));
            p = Over(p, WHITE_RGBA, Coverage(StarDistance(star, sx, sy)));
            c.SetPixel(px, row, Color{p.r, p.g, p.b, p.a});
        }
    }
}

// From `color` at the top row to `colorBottom` at the bottom row, evenly.
void DrawGradient(ArtCanvas& c, const Job& j) {
    const int height = c.height();
    for (int row = 0; row < height; ++row) {
        // t is 1 at the top row and 0 at the bottom one; with 5 rows, row 1 gets 3/4. A single row
        // takes the top colour, which also avoids dividing by zero.
        const float t = height > 1 ? static_cast<float>(height - 1 - row) / static_cast<float>(height - 1) : 1.f;
        const Color top = j.color, bottom = j.accent;
        const Color mixed{bottom.r + (top.r - bottom.r) * t, bottom.g + (top.g - bottom.g) * t, bottom.b + (top.b - bottom.b) * t,
                          bottom.a + (top.a - bottom.a) * t};
        // Set outright and not blended, so the mixed alpha ends up in the file as it is.
        for (int x = 0; x < c.width(); ++x) c.SetPixel(x, row, mixed);
    }
}

// Picks the drawing by the job's kind. A new kind needs a branch here; kinds that draw no text do
// not take the fonts.
void Draw(ArtCanvas& c, const Job& j, Fonts& fonts) {
    const std::string& k = j.kind;
    if (k == "background") return DrawBackground(c, j);
    if (k == "panel") return DrawPanel(c, j, fonts);
    if (k == "pack") return DrawPack(c, j, fonts);
    if (k == "card") return DrawCard(c, j);
    if (k == "cardBack") return DrawCardBack(c, j);
    if (k == "tag") return DrawTag(c, j, fonts);
    if (k == "button") return DrawButton(c, j, fonts);
    if (k == "icon") return DrawIcon(c, j);
    if (k == "spinner") return DrawSpinner(c, j);
    if (k == "bar") return DrawBar(c, j);
    if (k == "logo") return DrawLogo(c, j, fonts);
    if (k == "frame") return DrawFrame(c, j);
    if (k == "sticker") return DrawSticker(c, j, fonts);
    if (k == "rarityIcon") return DrawRarityIcon(c, j, fonts);
    if (k == "pageIcon") return DrawPageIcon(c, j, fonts);
    if (k == "pageBackground") return DrawPageBackground(c, j, fonts);
    if (k == "splashLogo") return DrawSplashLogo(c, j);
    if (k == "gradient") return DrawGradient(c, j);
    // Plan does not check kinds or glyph names, so a wrong one stops the run only when its turn
    // comes. The files drawn before it are then already written, while the index is still the old
    // one.
    throw std::invalid_argument("unknown kind: " + k);
}

// Names become file names: keep them to a plain set so that a plan cannot write elsewhere.
bool IsPlainName(const std::string& name) {
    // Dots are allowed within names, so the two special folder names have to be ruled out by
    // themselves. Separators are not in the set, so a name is always a single path component.
    bool ok = !name.empty() && name != "." && name != "..";
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    for (char ch : name) ok = ok && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.');
    return ok;
}

void CheckName(const std::string& name) {
    if (!IsPlainName(name)) throw std::invalid_argument("bad name in the art plan: " + name);
}

// One file to write. A sprite listed for several bundles gives one of these per bundle, each with
// its own copy of the job.
struct Output {
    std::string bundle, name;
    Job job;
};

// Turns the plan into a flat list of files, in plan order. Keys read with at() are required and
// throw when missing; those read with value() have defaults. Nothing is written here, so a plan
// rejected at this stage leaves the output folder as it was.
std::vector<Output> Plan(const json& plan) {
    std::vector<Output> out;
    std::map<std::string, Color> rarityColors;
    for (const auto& r : plan.at("rarities")) {
        Job j;
        j.kind = "rarityIcon";
        j.width = j.height = 64;
        j.color = Color::Parse(r.at("color"));
        j.label = r.at("name");
        // Rarities are read before the pages because the stickers look their colours up here. A
        // name given twice keeps the later colour.
        rarityColors[j.label] = j.color;
        out.push_back({"rarity-icons", "icon_" + j.label + "_sticker", j});
    }
    int pageIndex = 0;
    for (const auto& p : plan.at("pages")) {
        ++pageIndex;
        // The three page files have fixed names, so each page needs a bundle of its own; two pages
        // in one bundle would write over each other's files.
        const std::string bundle = p.at("bundle");
        const Color color = Color::Parse(p.at("color"));
        const std::string title = p.at("title");
        // Filled by position: kind, width, height, colour, alpha, label, glyph, id, index, accent.
        // The empty accent is not read by the three page kinds.
        out.push_back({bundle, "bt_pageicon_notpressed", Job{"pageIcon", 96, 96, color, 1, title, "", 0, pageIndex, {}}});
        out.push_back({bundle, "page_background", Job{"pageBackground", 480, 680, color, 1, title, "", 0, pageIndex, {}}});
        out.push_back({bundle, "slot_frame", Job{"frame", 180, 180, color.Shade(-0.35f), 1, "", "", 0, pageIndex, {}}});
        for (const auto& s : p.at("stickers")) {
            Job j{"sticker", 256, 256, color, 1, s.at("name"), "", s.at("id"), pageIndex, {}};
            auto rc = rarityColors.find(s.value("rarity", "Common"));
            // A rarity that is not in the list is no error: the badge then takes a darker shade of
            // the page's colour.
            j.accent = rc != rarityColors.end() ? rc->second : color.Shade(-0.4f);
            // The file is named after the id, so ids have to be unique within a bundle or the
            // later sticker replaces the earlier one.
            out.push_back({bundle, "sticker_" + std::to_string(j.id), j});
        }
    }
    for (const auto& s : plan.at("sprites")) {
        Job j;
        j.kind = s.at("kind");
        j.width = s.at("size").at(0);
        j.height = s.at("size").at(1);
        j.color = Color::Parse(s.at("color"));
        j.alpha = s.value("alpha", 1.0f);
        j.label = s.value("label", "");
        j.glyph = s.value("glyph", "");
        // Without "colorBottom" both ends are the same, and a "gradient" becomes a flat fill.
        j.accent = s.contains("colorBottom") ? Color::Parse(s.at("colorBottom")) : j.color;
        // The sprite is drawn anew for each bundle; an empty list gives no file and no error.
        for (const auto& b : s.at("bundles")) out.push_back({b, s.at("name"), j});
    }
    for (const auto& o : out) {
        CheckName(o.bundle);
        CheckName(o.name);
        // 4096 itself is accepted. At four bytes a pixel, the largest canvas takes 4096 * 4096 * 4
        // bytes, or 64 MiB.
        if (o.job.width <= 0 || o.job.height <= 0 || o.job.width > 4096 || o.job.height > 4096) {
            throw std::invalid_argument("bad size for " + o.name);
        }
    }
    return out;
}

// A build step stopped half-way leaves every file whole: the old one or the new one.
void WriteWhole(const fs::path& file, const std::string& bytes) {
    // Turns the returned error into an exception, so one failed write ends the run through main's
    // handler.
    if (auto written = base::WriteFileAtomically(file, bytes); !written) throw std::runtime_error(written.Error());
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Draws the game's placeholder art"};
    std::string planPath, outDir, fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", stamp;
    app.add_option("--plan", planPath, "The art plan (JSON)")->required();
    app.add_option("--out", outDir, "Output folder")->required();
    app.add_option("--font", fontPath, "TrueType font for labels");
    app.add_option("--stamp", stamp, "File touched when everything was written");
    // Outside the try block because the macro handles parse errors itself: it prints the message
    // or the help and returns from main.
    CLI11_PARSE(app, argc, argv);

    try {
        std::ifstream in(planPath);
        if (!in) throw std::runtime_error("cannot read " + planPath);
        // The whole plan is parsed and checked before SDL_ttf starts and before any folder is
        // made.
        const std::vector<Output> plan = Plan(json::parse(in));
        if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
        json index = json::array();
        {
            // The block ends the life of the fonts before TTF_Quit; SDL_ttf's fonts have to be
            // closed while the library is still running.
            Fonts fonts(fontPath);
            // Tried once up front to give a single warning. The run goes on and can still succeed,
            // so the images depend on the font as well as on the plan.
            if (fonts.Get(24) == nullptr) std::cerr << "art-generator: no font at " << fontPath << "; labels are left out\n";
            for (const auto& o : plan) {
                const fs::path dir = fs::path(outDir) / "Bundles" / o.bundle;
                fs::create_directories(dir);
                const fs::path file = dir / (o.name + ".png");
                ArtCanvas canvas(o.job.width, o.job.height);
                Draw(canvas, o.job, fonts);
                const std::optional<std::string> png = canvas.EncodePng();
                if (!png) throw std::runtime_error("cannot encode " + file.string() + ": " + SDL_GetError());
                WriteWhole(file, *png);
                index.push_back({{"bundle", o.bundle},
                                 {"name", o.name},
                                 {"file", "Bundles/" + o.bundle + "/" + o.name + ".png"},
                                 {"width", o.job.width},
                                 {"height", o.job.height}});
            }
        }
        TTF_Quit();
        // Files of an earlier run that the plan no longer names go, so that bundles built from
        // this folder hold only what the plan says.
        const fs::path indexFile = fs::path(outDir) / "art-index.json";
        // Paths relative to the output folder, in the same form as those rebuilt from the old
        // index below, so the two can be compared as strings.
        std::set<std::string> written;
        for (const auto& e : index) written.insert(e.at("file").get<std::string>());
        if (std::ifstream previous(indexFile); previous) {
            // The last argument turns exceptions off: a damaged index gives a value that is not an
            // array, so the clean-up is skipped and a new index is written.
            const json old = json::parse(previous, nullptr, false);
            if (old.is_array()) {
                for (const auto& e : old) {
                    if (!e.is_object() || !e.contains("bundle") || !e.contains("name")) continue;
                    const std::string bundle = e.value("bundle", ""), name = e.value("name", "");
                    // The old index is input as well, and its names lead to deletions, so they
                    // pass the same test as the plan's. The path is then rebuilt from them, and
                    // the entry's own "file" field is not used.
                    if (!IsPlainName(bundle) || !IsPlainName(name)) continue;
                    const std::string file = "Bundles/" + bundle + "/" + name + ".png";
                    // A file that is already gone is no error for remove. Bundle folders left
                    // empty stay.
                    if (!written.count(file)) fs::remove(fs::path(outDir) / file);
                }
            }
        }
        // Written after the clean-up: if the run stops during it, the old index still names the
        // leftovers and the next run can remove them.
        WriteWhole(indexFile, index.dump(2) + "\n");
        // The stamp is the last file written, so an updated one means that the images and the
        // index are complete. It holds the number of sprites.
        if (!stamp.empty()) WriteWhole(stamp, std::to_string(plan.size()) + "\n");
        std::cout << "art-generator: " << plan.size() << " sprites in " << outDir << "\n";
    } catch (const std::exception& e) {
        std::cerr << "art-generator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
