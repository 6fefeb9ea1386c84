#include "platform/engine/backends/sdl/SdlSceneRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/Screen.h"

namespace engine::sdl {
namespace {

Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

SdlSceneRenderer::SdlSceneRenderer(const std::string& fontPath) : text_(fontPath) {}

SdlSceneRenderer::~SdlSceneRenderer() {
    // The measurer points at this renderer; an engine that outlives it goes back to the estimate.
    const Engine* e = Engine::Current();
    if (measurerSerial_ != 0 && e != nullptr && e->serial() == measurerSerial_) TextMetrics::SetMeasurer(nullptr);
}

void SdlSceneRenderer::SetScreenSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void SdlSceneRenderer::BeginFrame() {
    const Engine* e = Engine::Current();
    if (e == nullptr) return;
    // The UI keeps its settings per engine: give each new one the real text sizes.
    if (text_.available() && e->serial() != measurerSerial_) {
        measurerSerial_ = e->serial();
        TextMetrics::SetMeasurer(
            [this](std::string_view text, float fontSize, FontStyle style) { return text_.Measure(text, fontSize, style); });
    }
    if (width_ <= 0 || height_ <= 0) return;
    if (Screen::width() != width_ || Screen::height() != height_) Screen::SetResolution(width_, height_);
    if (dpi_ > 0 && Screen::dpi() != dpi_) Screen::SetDpi(dpi_);
}

void SdlSceneRenderer::Draw(SDL_Renderer* renderer) {
    SDL_RenderSetClipRect(renderer, nullptr);
    const Camera* camera = Engine::Current() != nullptr ? Camera::main() : nullptr;
    const Color background = camera != nullptr ? camera->backgroundColor() : Color::black();
    SDL_SetRenderDrawColor(renderer, Channel(background.r), Channel(background.g), Channel(background.b), 255);
    SDL_RenderClear(renderer);
    if (Engine::Current() == nullptr) return;

    DrawList::Collect(items_);
    for (const DrawItem& item : items_) {
        if (item.clipped) {
            // Screen rectangles are y up; SDL's are y down. Whole pixels that the clip covers.
            const int x0 = static_cast<int>(std::floor(item.clip.xMin()));
            const int x1 = static_cast<int>(std::ceil(item.clip.xMax()));
            const int y0 = static_cast<int>(std::floor(static_cast<float>(height_) - item.clip.yMax()));
            const int y1 = static_cast<int>(std::ceil(static_cast<float>(height_) - item.clip.yMin()));
            if (x1 <= x0 || y1 <= y0) continue;
            SDL_Rect clip{x0, y0, x1 - x0, y1 - y0};
            SDL_RenderSetClipRect(renderer, &clip);
        } else {
            SDL_RenderSetClipRect(renderer, nullptr);
        }
        if (item.kind == DrawItem::Kind::Mesh) {
            DrawMesh(renderer, item);
        } else {
            text_.Draw(renderer, item, height_);
        }
    }
    SDL_RenderSetClipRect(renderer, nullptr);
    // The items stay until the next frame's collection overwrites them in place.
    textures_.EndFrame();
    text_.EndFrame();
}

namespace {

// Two triangles that make a rectangle (turned or not) of one colour, showing an upright
// rectangle of the texture: SDL copies those exactly and smooths them when turned, where its
// triangle filler samples the nearest texel and can be one off.
struct Quad {
    SDL_FPoint centre;
    float width = 0, height = 0;  // along the texture's u and t directions
    double angle = 0;             // degrees, clockwise on screen
    int flip = SDL_FLIP_NONE;
    float u0 = 0, u1 = 0, t0 = 0, t1 = 0;
    SDL_Color color{};
};

bool Same(SDL_FPoint a, SDL_FPoint b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; }

bool AsQuad(const SDL_Vertex* v, Quad& q) {
    // The four corners, each with its texture coordinates.
    const SDL_Vertex* corners[4];
    int n = 0, index[6];
    for (int i = 0; i < 6; ++i) {
        const SDL_Color& c = v[i].color;
        if (c.r != v[0].color.r || c.g != v[0].color.g || c.b != v[0].color.b || c.a != v[0].color.a) return false;
        int k = 0;
        while (k < n && !Same(corners[k]->position, v[i].position)) ++k;
        if (k == n) {
            if (n == 4) return false;
            corners[n++] = &v[i];
        } else if (corners[k]->tex_coord.x != v[i].tex_coord.x || corners[k]->tex_coord.y != v[i].tex_coord.y) {
            return false;
        }
        index[i] = k;
    }
    if (n != 4) return false;
    // Two u values and two t values, each pair at one corner.
    const float uMin =
        std::min({corners[0]->tex_coord.x, corners[1]->tex_coord.x, corners[2]->tex_coord.x, corners[3]->tex_coord.x});
    const float tMin =
        std::min({corners[0]->tex_coord.y, corners[1]->tex_coord.y, corners[2]->tex_coord.y, corners[3]->tex_coord.y});
    const SDL_Vertex* at[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};  // [u is max][t is max]
    float uMax = uMin, tMax = tMin;
    for (const SDL_Vertex* c : corners) {
        uMax = std::max(uMax, c->tex_coord.x);
        tMax = std::max(tMax, c->tex_coord.y);
    }
    if (uMax == uMin || tMax == tMin) return false;
    for (const SDL_Vertex* c : corners) {
        const bool uHigh = c->tex_coord.x == uMax, tHigh = c->tex_coord.y == tMax;
        if ((!uHigh && c->tex_coord.x != uMin) || (!tHigh && c->tex_coord.y != tMin) || at[uHigh][tHigh] != nullptr) return false;
        at[uHigh][tHigh] = c;
    }
    // The triangles share a diagonal, so that together they cover the rectangle once.
    auto cornerOf = [&](const SDL_Vertex* c) { return c == at[0][0] ? 0 : c == at[1][0] ? 1 : c == at[1][1] ? 2 : 3; };
    for (int t = 0; t < 6; t += 3) {
        if (index[t] == index[t + 1] || index[t + 1] == index[t + 2] || index[t] == index[t + 2]) return false;
    }
    int shared = 0;
    for (int a = 0; a < 3; ++a) {
        for (int b = 3; b < 6; ++b) {
            if (index[a] == index[b]) shared |= 1 << cornerOf(corners[index[a]]);
        }
    }
    if (shared != 0b0101 && shared != 0b1010) return false;
    // A rectangle: the u edge and the t edge meet at a right angle.
    const SDL_FPoint a = at[0][0]->position, b = at[1][0]->position, c = at[1][1]->position, d = at[0][1]->position;
    const float ux = b.x - a.x, uy = b.y - a.y, tx = d.x - a.x, ty = d.y - a.y;
    const float w = std::hypot(ux, uy), h = std::hypot(tx, ty);
    if (w < 1e-3f || h < 1e-3f) return false;
    if (std::fabs(ux * tx + uy * ty) > 1e-3f * w * h) return false;
    if (!Same(c, SDL_FPoint{a.x + ux + tx, a.y + uy + ty})) return false;

    q.centre = {(a.x + c.x) / 2, (a.y + c.y) / 2};
    q.width = w;
    q.height = h;
    q.u0 = uMin;
    q.u1 = uMax;
    q.t0 = tMin;
    q.t1 = tMax;
    q.color = v[0].color;
    // Texture x runs along the u edge; texture y along +90 degrees from it, or flipped.
    q.angle = std::atan2(uy, ux) * 180.0 / 3.14159265358979323846;
    const bool tFollows = (-uy * tx + ux * ty) > 0;
    q.flip = tFollows ? SDL_FLIP_NONE : SDL_FLIP_VERTICAL;
    // Upright but reversed: flips, which copy exactly, instead of a half turn.
    const double rounded = std::round(q.angle);
    if (std::fabs(q.angle - rounded) < 1e-3 && std::fabs(std::fabs(rounded) - 180) < 1e-3) {
        q.angle = 0;
        q.flip ^= SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL;
    } else if (std::fabs(q.angle) < 1e-3) {
        q.angle = 0;
    }
    return true;
}

// Draws a quad with a copy; false when it has no texture and is turned, or when its texture
// rectangle is not a whole number of texels (then the triangles are drawn instead).
bool DrawQuad(SDL_Renderer* renderer, SDL_Texture* texture, const Quad& q) {
    const SDL_FRect dst{q.centre.x - q.width / 2, q.centre.y - q.height / 2, q.width, q.height};
    if (texture == nullptr) {
        if (q.angle != 0) return false;
        SDL_SetRenderDrawColor(renderer, q.color.r, q.color.g, q.color.b, q.color.a);
        SDL_RenderFillRectF(renderer, &dst);
        return true;
    }
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    const float su0 = q.u0 * static_cast<float>(w), su1 = q.u1 * static_cast<float>(w);
    const float st0 = q.t0 * static_cast<float>(h), st1 = q.t1 * static_cast<float>(h);
    const auto whole = [](float f) { return std::fabs(f - std::round(f)) < 1e-3f; };
    if (!whole(su0) || !whole(su1) || !whole(st0) || !whole(st1)) return false;
    const SDL_Rect src{static_cast<int>(std::round(su0)), static_cast<int>(std::round(st0)),
                       static_cast<int>(std::round(su1 - su0)), static_cast<int>(std::round(st1 - st0))};
    if (src.w <= 0 || src.h <= 0 || src.x < 0 || src.y < 0 || src.x + src.w > w || src.y + src.h > h) return false;
    SDL_SetTextureColorMod(texture, q.color.r, q.color.g, q.color.b);
    SDL_SetTextureAlphaMod(texture, q.color.a);
    SDL_RenderCopyExF(renderer, texture, &src, &dst, q.angle, nullptr, static_cast<SDL_RendererFlip>(q.flip));
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    return true;
}

}  // namespace

void SdlSceneRenderer::DrawMesh(SDL_Renderer* renderer, const DrawItem& item) {
    if (item.vertices.size() < 3) return;
    SDL_Texture* texture = nullptr;
    if (item.texture) {
        texture = textures_.Get(renderer, item.texture);
        if (texture == nullptr) return;
    }
    vertices_.clear();
    vertices_.reserve(item.vertices.size());
    const float h = static_cast<float>(height_);
    for (const UIVertex& v : item.vertices) {
        SDL_Vertex out;
        out.position = {v.position.x, h - v.position.y};
        out.color = {Channel(v.color.r), Channel(v.color.g), Channel(v.color.b), Channel(v.color.a)};
        // Texture rows were uploaded top-down.
        out.tex_coord = {v.uv.x, 1.0f - v.uv.y};
        vertices_.push_back(out);
    }
    const std::size_t count = vertices_.size() / 3 * 3;
    std::size_t pending = 0;  // triangles from here on wait to be drawn together
    auto flush = [&](std::size_t end) {
        if (end > pending) {
            SDL_RenderGeometry(renderer, texture, vertices_.data() + pending, static_cast<int>(end - pending), nullptr, 0);
        }
    };
    for (std::size_t i = 0; i + 6 <= count;) {
        Quad q;
        if (AsQuad(vertices_.data() + i, q)) {
            flush(i);
            if (!DrawQuad(renderer, texture, q)) {
                SDL_RenderGeometry(renderer, texture, vertices_.data() + i, 6, nullptr, 0);
            }
            i += 6;
            pending = i;
        } else {
            i += 3;
        }
    }
    flush(count);
}

void SdlSceneRenderer::ReleaseTextures() {
    textures_.Clear();
    text_.ReleaseTextures();
}

}  // namespace engine::sdl
