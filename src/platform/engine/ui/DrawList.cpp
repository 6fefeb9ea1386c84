/*
 * Turns the active canvases, sprites and text meshes into one list of screen-space draw items,
 * back to front. Collect gathers and sorts what cameras show, emits it, then sorts and emits the
 * overlay canvases on top. A canvas is walked as a tree, and each graphic goes to the builder for
 * its kind. The caller's list is reused from frame to frame: count is the number of items kept so
 * far, an item that turns out invisible leaves count alone so that the next one takes its slot,
 * and the tail past count is erased at the end.
 */
#include "platform/engine/ui/DrawList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/SortingLayer.h"
#include "platform/engine/ui/SpriteRenderer.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/TextMesh.h"
#include "platform/engine/ui/UiState.h"

namespace engine {
namespace {

constexpr double DEG = std::numbers::pi / 180.0;
// A tiled image never makes more quads than this (a tiny sprite over a huge rectangle).
constexpr int MAX_TILES = 4096;

// World to screen: through the camera, or unchanged (overlay canvases use screen pixels).
struct ToScreen {
    // Null for an overlay canvas, where world x and y are already pixels and z is dropped.
    const Camera* camera = nullptr;
    Vector2 operator()(Vector3 world) const { return camera != nullptr ? camera->WorldToScreenPoint(world).xy() : world.xy(); }
};

// Emits quads of an element: positions in its local space, mapped to the screen.
struct MeshBuilder {
    DrawItem& item;
    // The element's world matrix, worked out once for all its vertices.
    Transform::Affine world;
    ToScreen toScreen;
    Color color;

    Vector2 Map(Vector2 local) const { return toScreen(world.Apply(Vector3(local.x, local.y, 0))); }

    void Triangle(Vector2 a, Vector2 ua, Vector2 b, Vector2 ub, Vector2 c, Vector2 uc) {
        item.vertices.push_back({Map(a), ua, color});
        item.vertices.push_back({Map(b), ub, color});
        item.vertices.push_back({Map(c), uc, color});
    }
    // An axis-aligned quad from p0 (lower-left) to p1, with uvs u0 to u1.
    void Quad(Vector2 p0, Vector2 p1, Vector2 u0, Vector2 u1) {
        // Empty and inverted quads vanish here, which the callers count on: a sliced image with a
        // zero border simply loses that row or column. To mirror a picture, swap the uvs and keep
        // p0 below and left of p1.
        if (p1.x <= p0.x || p1.y <= p0.y) return;
        Vector2 p2{p0.x, p1.y}, p3{p1.x, p0.y};
        Vector2 v2{u0.x, u1.y}, v3{u1.x, u0.y};
        Triangle(p0, u0, p2, v2, p1, u1);
        Triangle(p0, u0, p1, u1, p3, v3);
    }
};

Vector2 Lerp(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

// The point where a ray from c (inside the unit square) leaves it.
Vector2 ExitPoint(Vector2 c, double degrees) {
    double dx = std::cos(degrees * DEG), dy = std::sin(degrees * DEG);
    // Takes the nearer of the two sides the ray heads for; a component near zero is skipped, as it
    // would divide by almost nothing. From (0.5, 0.5) at 0 degrees only x counts: t is 0.5 and the
    // exit is (1, 0.5).
    double t = 1e9;
    if (std::fabs(dx) > 1e-6) t = std::min(t, ((dx > 0 ? 1.0 : 0.0) - c.x) / dx);
    if (std::fabs(dy) > 1e-6) t = std::min(t, ((dy > 0 ? 1.0 : 0.0) - c.y) / dy);
    t = std::max(0.0, t);
    return {static_cast<float>(std::clamp(c.x + t * dx, 0.0, 1.0)), static_cast<float>(std::clamp(c.y + t * dy, 0.0, 1.0))};
}

// At most the start, the four corners and the end.
struct Polygon {
    std::array<Vector2, 6> points;
    std::size_t size = 0;
    void push_back(Vector2 p) { points[size++] = p; }
};

// The filled part of a radial wipe as a fan around centre, in unit-square coordinates.
Polygon RadialPolygon(Vector2 centre, double start, double sweep) {
    Polygon poly;
    if (std::fabs(sweep) < 1e-6) return poly;
    poly.push_back(ExitPoint(centre, start));
    struct Corner {
        double off;
        Vector2 p;
    };
    std::array<Corner, 4> corners;
    std::size_t count = 0;
    for (Vector2 p : {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)}) {
        double dx = p.x - centre.x, dy = p.y - centre.y;
        // A centre lying on a corner, as in Radial90, has no direction to that corner.
        if (std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6) continue;
        double angle = std::atan2(dy, dx) / DEG;
        // The angle from the start, measured the way the sweep turns; adding 720 keeps fmod's
        // argument positive for the angles in use. With centre (0, 0), start 90 and a clockwise
        // sweep of -90, corner (1, 1) lies at 45 degrees, so off is 45.
        double off = sweep > 0 ? std::fmod(angle - start + 720.0, 360.0) : std::fmod(start - angle + 720.0, 360.0);
        // Corners right at the start or end are left out, since ExitPoint already gives those
        // points.
        if (off > 1e-6 && off < std::fabs(sweep) - 1e-6) corners[count++] = {off, p};
    }
    // By angle from the start (at most four: an insertion sort).
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = i; j > 0 && corners[j].off < corners[j - 1].off; --j) std::swap(corners[j], corners[j - 1]);
    }
    for (std::size_t i = 0; i < count; ++i) poly.push_back(corners[i].p);
    poly.push_back(ExitPoint(centre, start + sweep));
    return poly;
}

void RadialSetup(const Image& img, Vector2& centre, double& start, double& sweep) {
    const bool cw = img.fillClockwise();
    // Wraps any origin into 0..3 for the tables below; the second step is needed because % keeps
    // the sign: -1 gives -1, then 3.
    const int origin = ((img.fillOrigin() % 4) + 4) % 4;
    const double fill = img.fillAmount();
    switch (img.fillMethod()) {
        case Image::FillMethod::Radial90: {
            static const Vector2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            static const double inward[4] = {45, -45, -135, 135};
            centre = corners[origin];
            // inward points along the middle of the quarter, so the wipe begins 45 degrees to one
            // side of it. Origin 0 clockwise starts at 90 (straight up) and, at fill 0.5, sweeps
            // -45 to the diagonal.
            start = cw ? inward[origin] + 45 : inward[origin] - 45;
            sweep = (cw ? -90.0 : 90.0) * fill;
            break;
        }
        case Image::FillMethod::Radial180: {
            static const Vector2 edges[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
            static const double inward[4] = {90, 0, -90, 180};
            centre = edges[origin];
            // The same with a half circle: origin 0 is the middle of the bottom edge, and
            // clockwise starts at 180, pointing left, and passes over the top to 0 at fill 1.
            start = cw ? inward[origin] + 90 : inward[origin] - 90;
            sweep = (cw ? -180.0 : 180.0) * fill;
            break;
        }
        default: {
            static const double starts[4] = {-90, 0, 90, 180};
            centre = {0.5f, 0.5f};
            start = starts[origin];
            sweep = (cw ? -360.0 : 360.0) * fill;
            break;
        }
    }
}

// What drawing one canvas layer needs, found once for the layer.
struct Layer {
    std::vector<DrawItem>& out;
    // Collect's own counter by reference, so that successive layers append to one list.
    std::size_t& count;
    ToScreen toScreen;
    float referencePixelsPerUnit = 100;  // the root canvas's, for sliced and tiled images
};

void BuildImage(const Image& img, const RectTransform& rt, DrawItem& item, const Layer& layer) {
    auto sprite = img.activeSprite();
    Rect r = rt.rect();
    Rect uv{0, 0, 1, 1};
    if (sprite) {
        item.texture = sprite->texture();
        uv = sprite->uvRect();
        if (!item.texture) return;  // its texture went with its bundle
    }
    MeshBuilder mb{item, rt.WorldMatrix(), layer.toScreen, img.EffectiveColor()};
    Vector2 u0 = uv.min(), u1 = uv.max();

    auto simple = [&](Rect area) { mb.Quad(area.min(), area.max(), u0, u1); };

    // Without a sprite, sliced and tiled images end here as a plain quad, which is why their code
    // below can use sprite unchecked. A filled one goes on, with uvs 0 to 1.
    if (img.type() == Image::Type::Simple || !sprite) {
        if (img.type() == Image::Type::Filled) {
            // falls through to the fill code below
        } else {
            if (img.preserveAspect() && sprite && sprite->rect().height > 0 && r.height > 0) {
                float spriteRatio = sprite->rect().width / sprite->rect().height;
                float rectRatio = r.width / r.height;
                Rect fitted = r;
                // Shrinks the side that is too long and lets the pivot share out the spare room. A
                // 200 x 100 sprite in a 100 x 100 rectangle gets height 50 and, with pivot y 0.5,
                // moves up by 25.
                if (spriteRatio > rectRatio) {
                    fitted.height = r.width / spriteRatio;
                    fitted.y = r.y + (r.height - fitted.height) * rt.pivot().y;
                } else {
                    fitted.width = r.height * spriteRatio;
                    fitted.x = r.x + (r.width - fitted.width) * rt.pivot().x;
                }
                simple(fitted);
            } else {
                simple(r);
            }
            return;
        }
    }
    // Turns sprite pixels into canvas units: with 100 reference pixels per unit and a sprite of
    // 200, a border of 20 pixels is 10 units wide.
    const float unitsPerSpritePixel = sprite ? layer.referencePixelsPerUnit / sprite->pixelsPerUnit() : 1.0f;

    if (img.type() == Image::Type::Sliced) {
        SpriteBorder b = sprite->border();
        if (b.IsZero()) {
            simple(r);
            return;
        }
        float l = b.left * unitsPerSpritePixel, rr = b.right * unitsPerSpritePixel;
        float bo = b.bottom * unitsPerSpritePixel, t = b.top * unitsPerSpritePixel;
        // Borders wider than the rectangle shrink in proportion.
        if (l + rr > r.width && l + rr > 0) {
            // Borders of 30 and 10 in a width of 20 get k = 0.5 and become 15 and 5; the middle
            // column is then empty and Quad drops it.
            float k = r.width / (l + rr);
            l *= k;
            rr *= k;
        }
        if (bo + t > r.height && bo + t > 0) {
            float k = r.height / (bo + t);
            bo *= k;
            t *= k;
        }
        Rect sr = sprite->rect();
        auto tex = sprite->texture();
        float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
        const float xs[4] = {r.xMin(), r.xMin() + l, r.xMax() - rr, r.xMax()};
        const float ys[4] = {r.yMin(), r.yMin() + bo, r.yMax() - t, r.yMax()};
        // The uvs use the borders in sprite pixels, unscaled, so a shrunk border shows its whole
        // art squeezed and not a part of it.
        const float us[4] = {sr.xMin() / tw, (sr.xMin() + b.left) / tw, (sr.xMax() - b.right) / tw, sr.xMax() / tw};
        const float vs[4] = {sr.yMin() / th, (sr.yMin() + b.bottom) / th, (sr.yMax() - b.top) / th, sr.yMax() / th};
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                if (x == 1 && y == 1 && !img.fillCenter()) continue;
                mb.Quad({xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]});
            }
        }
        return;
    }

    if (img.type() == Image::Type::Tiled) {
        Vector2 tile = sprite->rect().size() * unitsPerSpritePixel;
        if (tile.x <= 0 || tile.y <= 0) return;
        int nx = static_cast<int>(std::ceil(r.width / tile.x)), ny = static_cast<int>(std::ceil(r.height / tile.y));
        // Multiplied in 64 bits, as the product of two large counts could overflow an int. Past
        // the limit the sprite is stretched once over the rectangle.
        if (static_cast<long long>(nx) * ny > MAX_TILES) {
            simple(r);
            return;
        }
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                Vector2 p0{r.xMin() + x * tile.x, r.yMin() + y * tile.y};
                // The last column and row are cut at the rectangle's edge, and frac cuts the uvs
                // alike. Width 25 with tiles of 10 makes three columns; the third is 5 wide and
                // shows the left half of the sprite.
                Vector2 p1{std::min(p0.x + tile.x, r.xMax()), std::min(p0.y + tile.y, r.yMax())};
                Vector2 frac{(p1.x - p0.x) / tile.x, (p1.y - p0.y) / tile.y};
                mb.Quad(p0, p1, u0, Lerp(u0, u1, frac));
            }
        }
        return;
    }

    // Filled.
    const float amount = img.fillAmount();
    if (amount <= 0) return;
    const Vector2 p0 = r.min(), p1 = r.max();
    switch (img.fillMethod()) {
        case Image::FillMethod::Horizontal: {
            bool fromRight = img.fillOrigin() == 1;
            float a = fromRight ? 1 - amount : 0, bnd = fromRight ? 1 : amount;
            // Position and uv are cut at the same fractions, so the picture is uncovered and not
            // squeezed. From the right with amount 0.25 both run from 0.75 to 1.
            mb.Quad(Lerp(p0, p1, {a, 0}), Lerp(p0, p1, {bnd, 1}), Lerp(u0, u1, {a, 0}), Lerp(u0, u1, {bnd, 1}));
            return;
        }
        case Image::FillMethod::Vertical: {
            bool fromTop = img.fillOrigin() == 1;
            float a = fromTop ? 1 - amount : 0, bnd = fromTop ? 1 : amount;
            mb.Quad(Lerp(p0, p1, {0, a}), Lerp(p0, p1, {1, bnd}), Lerp(u0, u1, {0, a}), Lerp(u0, u1, {1, bnd}));
            return;
        }
        default: {
            if (amount >= 1) {
                simple(r);
                return;
            }
            Vector2 centre;
            double start = 0, sweep = 0;
            RadialSetup(img, centre, start, sweep);
            const Polygon poly = RadialPolygon(centre, start, sweep);
            // Each neighbouring pair of outline points makes a triangle with the centre. The
            // points are in unit-square coordinates, so one Lerp places them in the rectangle and
            // another in the uvs.
            for (std::size_t i = 0; i + 1 < poly.size; ++i) {
                const Vector2 a = poly.points[i], b = poly.points[i + 1];
                mb.Triangle(Lerp(p0, p1, centre), Lerp(u0, u1, centre), Lerp(p0, p1, a), Lerp(u0, u1, a), Lerp(p0, p1, b),
                            Lerp(u0, u1, b));
            }
            return;
        }
    }
}

void BuildRawImage(const RawImage& img, const RectTransform& rt, DrawItem& item, const Layer& layer) {
    item.texture = img.texture();
    Rect r = rt.rect();
    Rect uv = img.uvRect();
    MeshBuilder mb{item, rt.WorldMatrix(), layer.toScreen, img.EffectiveColor()};
    mb.Quad(r.min(), r.max(), uv.min(), uv.max());
}

void BuildText(const Text& text, const RectTransform& rt, DrawItem& item, const Layer& layer) {
    item.kind = DrawItem::Kind::Text;
    const Transform::Affine world = rt.WorldMatrix();
    const auto corners = rt.GetLocalCorners();
    for (int i = 0; i < 4; ++i) item.corners[i] = layer.toScreen(world.Apply(corners[i]));
    Rect r = rt.rect();
    // Corners run lower-left, upper-left, upper-right, lower-right, so 3 minus 0 is the lower
    // edge.
    Vector2 lowerEdge = item.corners[3] - item.corners[0];
    Vector2 sideEdge = item.corners[1] - item.corners[0];
    // The text scale is read off a mapped edge: a 100-unit width that covers 150 pixels gives 1.5,
    // and a run of size 20 becomes 30. The height stands in when the width is zero.
    float scale = r.width > 0 ? lowerEdge.magnitude() / r.width : (r.height > 0 ? sideEdge.magnitude() / r.height : 1.0f);
    // Copied into the item's own runs, whose room is kept from frame to frame.
    item.runs = text.RunsFor(text.EffectiveColor());
    for (auto& run : item.runs) run.size *= scale;
    item.alignment = text.alignment();
    item.wrap = text.horizontalOverflow() == Text::HorizontalWrapMode::Wrap;
    item.lineSpacing = text.lineSpacing();
    item.font = text.font();
    item.rotation = static_cast<float>(std::atan2(lowerEdge.y, lowerEdge.x) / DEG);
}

bool Visible(const DrawItem& item) {
    if (item.kind == DrawItem::Kind::Text) {
        for (const auto& run : item.runs) {
            if (run.color.a > 0 && !run.text.empty()) return true;
        }
        return false;
    }
    if (item.vertices.empty()) return false;
    return std::any_of(item.vertices.begin(), item.vertices.end(), [](const UIVertex& v) { return v.color.a > 0; });
}

bool HasOverrideCanvas(const GameObject* go) {
    // The callback returns false at a match, which stops the walk and makes ForEachOfKind false;
    // the outer negation turns that into true for found.
    return !go->ForEachOfKind<Canvas>(kind::CANVAS, [](Canvas* c) { return !(c->isActiveAndEnabled() && c->overrideSorting()); });
}

bool HiddenMaskGraphic(const GameObject* go) {
    return !go->ForEachOfKind<Mask>(kind::MASK, [](Mask* m) { return !(m->isActiveAndEnabled() && !m->showMaskGraphic()); });
}

// The next item of the list, reused with the room it had in an earlier frame. Its runs are left
// for the caller: a text overwrites them in place, a mesh clears them.
DrawItem& NextItem(std::vector<DrawItem>& out, std::size_t count) {
    // The reference holds only until the list grows again, so a caller must finish one item before
    // it asks for the next.
    if (count == out.size()) return out.emplace_back();
    DrawItem& item = out[count];
    item.kind = DrawItem::Kind::Mesh;
    item.texture.reset();
    item.vertices.clear();
    item.alignment = TextAnchor::UpperLeft;
    item.wrap = false;
    item.lineSpacing = 1;
    item.font.clear();
    item.rotation = 0;
    item.clipped = false;
    item.clip = {};
    item.source.Reset();
    return item;
}

bool AnyVisibleRun(const std::vector<TextRun>& runs) {
    return std::any_of(runs.begin(), runs.end(), [](const TextRun& run) { return run.color.a > 0 && !run.text.empty(); });
}

void EmitGraphic(Graphic* g, const Layer& layer, bool clipped, const Rect& clip) {
    RectTransform* rt = g->rectTransform();
    if (rt == nullptr) return;
    const std::uint32_t kinds = g->kinds();
    if ((kinds & (kind::IMAGE | kind::RAW_IMAGE | kind::TEXT)) == 0) return;
    if ((kinds & kind::IMAGE) != 0 && HiddenMaskGraphic(g->gameObject())) return;
    if (clipped && (clip.width <= 0 || clip.height <= 0)) return;
    // An empty label takes no slot: slots keep their room for what they held last frame.
    if ((kinds & kind::TEXT) != 0 && !AnyVisibleRun(static_cast<Text*>(g)->RunsFor(g->EffectiveColor()))) return;
    DrawItem& item = NextItem(layer.out, layer.count);
    item.source = Ref<Object>(g);
    if ((kinds & kind::IMAGE) != 0) {
        BuildImage(*static_cast<Image*>(g), *rt, item, layer);
    } else if ((kinds & kind::RAW_IMAGE) != 0) {
        BuildRawImage(*static_cast<RawImage*>(g), *rt, item, layer);
    } else {
        BuildText(*static_cast<Text*>(g), *rt, item, layer);
    }
    if (!Visible(item)) return;
    if (item.kind == DrawItem::Kind::Mesh) item.runs.clear();
    item.clipped = clipped;
    if (clipped) item.clip = clip;
    // Claims the slot. A return before this leaves it to the next graphic.
    ++layer.count;
}

// The graphics of a subtree in drawing order; clip is what the masks above t leave.
void EmitSubtree(const Layer& layer, Transform* t, bool isRoot, bool clipped, Rect clip) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    const std::uint32_t kinds = go->componentKinds();
    // An overriding canvas is a layer of its own that Collect emits separately; walking into it
    // here would draw it twice. isRoot lets the layer's own canvas through, which may be such a
    // one.
    if (!isRoot && (kinds & kind::CANVAS) != 0 && HasOverrideCanvas(go)) return;
    if ((kinds & kind::GRAPHIC) != 0) {
        go->ForEachOfKind<Graphic>(kind::GRAPHIC, [&](Graphic* g) {
            if (g->isActiveAndEnabled()) EmitGraphic(g, layer, clipped, clip);
            return true;
        });
    }
    if (t->childCount() == 0) return;
    // The masks on this object clip its descendants.
    if ((kinds & (kind::MASK | kind::RECT_MASK)) != 0) {
        go->ForEachComponent([&](Component* c) {
            if ((c->kinds() & (kind::MASK | kind::RECT_MASK)) == 0 || !static_cast<Behaviour*>(c)->isActiveAndEnabled()) return;
            const Rect r =
                (c->kinds() & kind::MASK) != 0 ? static_cast<Mask*>(c)->ScreenRect() : static_cast<RectMask2D*>(c)->ScreenRect();
            // clip and clipped are this call's copies, so siblings are unaffected. They change
            // after the object's own graphics were emitted, so a mask does not cut its own
            // picture. Two masks leave their overlap: x 0..100 and 50..150 give 50..100.
            clip = clipped ? Rect::Intersect(clip, r) : r;
            clipped = true;
        });
    }
    // By index: drawing does not change the hierarchy, but it must not read freed memory if a
    // graphic's code did.
    for (std::size_t i = 0; i < t->children().size(); ++i) EmitSubtree(layer, t->children()[i], false, clipped, clip);
}

// The graphics of one sorting canvas, in drawing order.
void EmitCanvasLayer(Canvas* canvas, std::vector<DrawItem>& out, std::size_t& count) {
    Layer layer{out, count};
    if (canvas->renderMode() != RenderMode::ScreenSpaceOverlay) layer.toScreen.camera = canvas->eventCamera();
    layer.referencePixelsPerUnit = canvas->rootCanvas()->referencePixelsPerUnit();
    Rect clip;
    // The walk starts at the canvas, so masks on objects above it must be brought in here.
    const bool clipped = ui::ClipRectOf(canvas->gameObject(), clip);
    EmitSubtree(layer, canvas->transform(), true, clipped, clip);
}

void EmitSprite(SpriteRenderer* sr, const Camera& cam, std::vector<DrawItem>& out, std::size_t& count) {
    auto sprite = sr->sprite();
    if (!sprite || !sprite->texture()) return;
    DrawItem& item = NextItem(out, count);
    item.source = Ref<Object>(sr);
    item.texture = sprite->texture();
    Bounds b = sprite->bounds();
    Rect uv = sprite->uvRect();
    Vector2 u0 = uv.min(), u1 = uv.max();
    if (sr->flipX()) std::swap(u0.x, u1.x);
    if (sr->flipY()) std::swap(u0.y, u1.y);
    Vector2 lo = b.min().xy(), hi = b.max().xy();
    // Mirrors the bounds about the local origin: x from -1 to 3 becomes -3 to 1. The swap keeps lo
    // below hi, without which Quad would drop the sprite; the exchanged uvs turn the picture
    // itself.
    if (sr->flipX()) {
        std::swap(lo.x, hi.x);
        lo.x = -lo.x;
        hi.x = -hi.x;
    }
    if (sr->flipY()) {
        std::swap(lo.y, hi.y);
        lo.y = -lo.y;
        hi.y = -hi.y;
    }
    MeshBuilder mb{item, sr->transform()->WorldMatrix(), ToScreen{&cam}, sr->color()};
    mb.Quad(lo, hi, u0, u1);
    if (!Visible(item)) return;
    item.runs.clear();
    ++count;
}

void EmitTextMesh(TextMesh* tm, MeshRenderer* mr, const Camera& cam, std::vector<DrawItem>& out, std::size_t& count) {
    DrawItem& item = NextItem(out, count);
    item.kind = DrawItem::Kind::Text;
    item.source = Ref<Object>(tm);
    Bounds b = tm->MeshBounds();
    Vector3 lo = b.min(), hi = b.max();
    // Same corner order as in BuildText, so that 3 minus 0 is again the lower edge.
    const Vector3 local[4] = {{lo.x, lo.y, 0}, {lo.x, hi.y, 0}, {hi.x, hi.y, 0}, {hi.x, lo.y, 0}};
    for (int i = 0; i < 4; ++i) item.corners[i] = cam.WorldToScreenPoint(mr->transform()->TransformPoint(local[i])).xy();
    float distance = mr->transform()->position().z - cam.transform()->position().z;
    float unit = cam.WorldUnitsPerPixel(distance);
    float fontPixels = static_cast<float>(tm->fontSize() > 0 ? tm->fontSize() : TextMesh::DEFAULT_FONT_SIZE);
    // A tenth of characterSize is the world height of one font pixel, and fabs keeps a mirrored
    // object from giving a negative size. With characterSize 1, scale 1 and 0.05 world units per
    // pixel, screenScale is 2 and a 20-pixel font becomes 40.
    float worldPerFontPixel = tm->characterSize() / 10.0f * std::fabs(mr->transform()->lossyScale().y);
    float screenScale = unit > 0 ? worldPerFontPixel / unit : 1.0f;
    bool bold = tm->fontStyle() == FontStyle::Bold || tm->fontStyle() == FontStyle::BoldAndItalic;
    bool italic = tm->fontStyle() == FontStyle::Italic || tm->fontStyle() == FontStyle::BoldAndItalic;
    item.runs = RichText::Parse(tm->text(), tm->color(), fontPixels * screenScale, bold, italic, tm->richText());
    item.alignment = tm->alignment() == TextAlignment::Left     ? TextAnchor::UpperLeft
                     : tm->alignment() == TextAlignment::Center ? TextAnchor::UpperCenter
                                                                : TextAnchor::UpperRight;
    Vector2 edge = item.corners[3] - item.corners[0];
    item.rotation = static_cast<float>(std::atan2(edge.y, edge.x) / DEG);
    if (Visible(item)) ++count;
}

}  // namespace

void DrawList::Collect(std::vector<DrawItem>& out) {
    detail::UiState& ui = detail::Ui();
    // These lists belong to the UiState and not to this call, so each is refilled from empty.
    std::vector<Canvas*>& canvases = ui.drawCanvases;
    std::vector<Canvas*>& overlay = ui.drawOverlay;
    std::vector<detail::DrawEntry>& entries = ui.drawEntries;
    detail::ActiveCanvases(canvases);
    overlay.clear();
    entries.clear();
    Camera* cam = Camera::main();

    for (Canvas* c : canvases) {
        // A canvas that sorts with another is drawn by that one's walk.
        if (c->sortingCanvas() != c) continue;
        if (c->renderMode() == RenderMode::ScreenSpaceOverlay) {
            overlay.push_back(c);
        } else if (Camera* ec = c->eventCamera()) {
            float distance = c->transform()->position().z - ec->transform()->position().z;
            detail::DrawEntry e;
            e.layer = SortingLayer::GetLayerValueFromID(c->sortingLayerID());
            e.order = c->sortingOrder();
            e.distance = distance;
            // On a full tie of layer, order and distance the large offset sorts a canvas after,
            // and so above, a renderer whose creation index is below a million.
            e.index = 1000000 + c->enableOrder();
            e.canvas = c;
            entries.push_back(e);
        }
    }
    if (cam != nullptr) {
        const Camera& camera = *cam;
        for (Behaviour* b : detail::AllBehaviours()) {
            // Null entries are skipped. The kind bit is what makes the static_cast below valid.
            if (b == nullptr || (b->kinds() & kind::RENDERER) == 0 || !b->isActiveAndEnabled()) continue;
            auto* r = static_cast<Renderer*>(b);
            float distance = r->transform()->position().z - camera.transform()->position().z;
            int layer = SortingLayer::GetLayerValueFromID(r->sortingLayerID());
            detail::DrawEntry e;
            e.layer = layer;
            e.order = r->sortingOrder();
            e.distance = distance;
            e.index = r->creationIndex();
            if (auto* sr = dynamic_cast<SpriteRenderer*>(r)) {
                e.sprite = sr;
            } else if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
                auto* tm = mr->GetComponent<TextMesh>();
                if (tm == nullptr || !tm->isActiveAndEnabled()) continue;
                e.textMesh = tm;
                e.meshRenderer = mr;
            } else {
                continue;
            }
            entries.push_back(e);
        }
    }
    // The order of gathering breaks the last ties, as a stable sort would (without its buffer).
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].sequence = i;
    // Painter's order: what comes first is drawn first and covered by the rest. Distance therefore
    // sorts descending, so that at equal layer and order something 10 away is drawn before
    // something 5 away.
    std::sort(entries.begin(), entries.end(), [](const detail::DrawEntry& a, const detail::DrawEntry& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        if (a.distance != b.distance) return a.distance > b.distance;
        if (a.index != b.index) return a.index < b.index;
        return a.sequence < b.sequence;
    });
    std::size_t count = 0;
    for (const detail::DrawEntry& e : entries) {
        if (e.canvas != nullptr) {
            EmitCanvasLayer(e.canvas, out, count);
        } else if (e.sprite != nullptr) {
            // cam is not null here: sprite and text entries are gathered only when there is a main
            // camera.
            EmitSprite(e.sprite, *cam, out, count);
        } else {
            EmitTextMesh(e.textMesh, e.meshRenderer, *cam, out, count);
        }
    }

    // As the raycasters order them: sorting order, then the one enabled later on top (enable
    // orders differ, so the order is total).
    std::sort(overlay.begin(), overlay.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() < b->sortingOrder();
        return a->enableOrder() < b->enableOrder();
    });
    for (Canvas* c : overlay) EmitCanvasLayer(c, out, count);
    // Drops items left from a longer earlier frame, and a last slot that was filled but not
    // claimed.
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(count), out.end());
}

}  // namespace engine
