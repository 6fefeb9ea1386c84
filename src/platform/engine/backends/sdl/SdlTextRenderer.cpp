/*
 * Lays out styled text runs into lines, renders each text block once into a texture and draws that
 * texture in its box, turned if needed. Draw builds a key from everything that affects the block's
 * pixels and calls RenderBlock only when the key is new; RenderBlock takes fonts from
 * SdlFontFaces, splits text with Tokens and blends glyphs with Composite. Measure gives text sizes
 * without rendering. EndFrame must run once per frame, since its counter decides when unused
 * blocks are dropped. ReleaseTextures must run while the renderer that made the textures still
 * exists.
 */
#include "platform/engine/backends/sdl/SdlTextRenderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "platform/engine/Log.h"

namespace engine::sdl {
namespace {

namespace fs = std::filesystem;

// Gives the path of a styled face beside the regular one, or an empty string when there is no such
// file; SdlFontFaces::Get reads empty as "use another face".
std::string Sibling(const std::string& regular, const char* suffix) {
    // DejaVu names its faces Name.ttf, Name-Bold.ttf, Name-Oblique.ttf, Name-BoldOblique.ttf.
    fs::path p(regular);
    fs::path candidate = p.parent_path() / (p.stem().string() + suffix + p.extension().string());
    // The error_code overload keeps an unreadable directory from throwing; it counts as not found.
    std::error_code ec;
    return fs::exists(candidate, ec) ? candidate.string() : std::string();
}

// Font names from labels become file names: only a plain set of characters.
bool IsPlainName(const std::string& name) {
    // Dots and slashes are refused, so a family name cannot lead out of the font directory.
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// A stretch of one line that comes from a single run and is rendered in one go. The run pointer
// refers into the item's runs, so a piece must not outlive the item.
struct Piece {
    std::string text;
    const TextRun* run = nullptr;
    TTF_Font* font = nullptr;
    int width = 0;
};

// Pieces side by side on a shared baseline; ascent and height are the largest among them, so mixed
// sizes line up.
struct Line {
    std::vector<Piece> pieces;
    int width = 0;
    int ascent = 0;
    int height = 0;
};

// Straight-alpha "over": the glyph's coverage times the run's colour onto the block.
void Composite(SDL_Surface* block, const SDL_Surface* glyphs, int left, int top, const Color& color) {
    for (int y = 0; y < glyphs->h; ++y) {
        const int ty = top + y;
        // Rows and columns outside the block are skipped, because RenderBlock caps the block's
        // size and its text may reach past the edge.
        if (ty < 0 || ty >= block->h) continue;
        const auto* src = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(glyphs->pixels) + y * glyphs->pitch);
        auto* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(block->pixels) + ty * block->pitch);
        for (int x = 0; x < glyphs->w; ++x) {
            const int tx = left + x;
            if (tx < 0 || tx >= block->w) continue;
            const float a = static_cast<float>((src[x] >> 24) & 0xFF) / 255.0f * std::clamp(color.a, 0.0f, 1.0f);
            // Skipping clear pixels also keeps outA above zero for the division in mix.
            if (a <= 0) continue;
            const Uint32 d = dst[tx];
            const float da = static_cast<float>((d >> 24) & 0xFF) / 255.0f;
            const float outA = a + da * (1 - a);
            auto mix = [&](float c, int shift) {
                const float dc = static_cast<float>((d >> shift) & 0xFF) / 255.0f;
                // Colour is weighted by alpha and divided back out, since the block is not
                // premultiplied. On an empty pixel the result is the run's own colour;
                // half-covering white over opaque black gives 0.5, stored as 128.
                const float v = (std::clamp(c, 0.0f, 1.0f) * a + dc * da * (1 - a)) / outA;
                return static_cast<Uint32>(std::lround(v * 255.0f));
            };
            dst[tx] = (static_cast<Uint32>(std::lround(outA * 255.0f)) << 24) | (mix(color.r, 16) << 16) |
                      (mix(color.g, 8) << 8) | mix(color.b, 0);
        }
    }
}

// Words with their trailing spaces, and each '\n' on its own.
std::vector<std::string> Tokens(const std::string& text) {
    // "a b\nc" becomes "a ", "b", "\n", "c". Leading spaces form a token of their own, and a tab
    // turns into one space.
    std::vector<std::string> out;
    std::string cur;
    bool inSpaces = false;
    for (char c : text) {
        if (c == '\n') {
            if (!cur.empty()) out.push_back(cur);
            out.emplace_back("\n");
            cur.clear();
            inSpaces = false;
            continue;
        }
        const bool space = c == ' ' || c == '\t';
        // A word after spaces starts a new token; this is the only place besides a newline where a
        // line may later break.
        if (!space && inSpaces) {
            out.push_back(cur);
            cur.clear();
        }
        inSpaces = space;
        cur += c == '\t' ? ' ' : c;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Empty text and measuring errors both count as width 0.
int TextWidth(TTF_Font* font, const std::string& text) {
    int w = 0, h = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// --- faces ------------------------------------------------------------------------------------

SdlFontFaces::SdlFontFaces(std::string regular) : regular_(std::move(regular)) {
    // Without a regular file no siblings are looked up, and Get then returns null for every style.
    if (regular_.empty()) return;
    bold_ = Sibling(regular_, "-Bold");
    italic_ = Sibling(regular_, "-Oblique");
    boldItalic_ = Sibling(regular_, "-BoldOblique");
}

// Closes the fonts handed out by Get, so those pointers end with this object, and SDL_ttf must
// still be initialised here.
SdlFontFaces::~SdlFontFaces() {
    for (auto& [key, font] : open_) {
        if (font != nullptr) TTF_CloseFont(font);
    }
}

// Opens a font on first request and keeps it; the caller must not close it. Sizes are held to 1 to
// 512, so 0 and 1 share an entry.
TTF_Font* SdlFontFaces::Get(int size, bool bold, bool italic) {
    size = std::clamp(size, 1, 512);
    const auto key = std::make_tuple(size, bold, italic);
    auto it = open_.find(key);
    if (it != open_.end()) return it->second;
    // Each style uses only its exact face. Bold italic without its own file falls back to regular,
    // not to the bold face, so that both styles are synthesised together below.
    const std::string& file = bold && italic && !boldItalic_.empty() ? boldItalic_
                              : bold && !italic && !bold_.empty()    ? bold_
                              : italic && !bold && !italic_.empty()  ? italic_
                                                                     : regular_;
    TTF_Font* font = regular_.empty() ? nullptr : TTF_OpenFont(file.c_str(), size);
    if (font != nullptr && file == regular_) {
        // No face of its own: let SDL_ttf make the style up.
        TTF_SetFontStyle(font, (bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0));
    }
    // A failed open is stored as null too, so the file is not tried again for each text.
    open_[key] = font;
    return font;
}

// --- renderer ---------------------------------------------------------------------------------

std::string SdlTextRenderer::FindDefaultFont() {
    for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
                          "/usr/share/fonts/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf"}) {
        std::error_code ec;
        if (fs::exists(p, ec)) return p;
    }
    return {};
}

// A given path that does not exist is logged and leaves the renderer without a font; the default
// locations are searched only when the path is empty.
SdlTextRenderer::SdlTextRenderer(const std::string& fontPath) {
    std::string regular = fontPath.empty() ? FindDefaultFont() : fontPath;
    std::error_code ec;
    if (!regular.empty() && !fs::exists(regular, ec)) {
        Log::Error("[SdlBackend] font not found: " + regular);
        regular.clear();
    }
    if (!regular.empty()) fontDir_ = fs::path(regular).parent_path().string();
    defaultFaces_ = std::make_unique<SdlFontFaces>(regular);
}

SdlTextRenderer::~SdlTextRenderer() { ReleaseTextures(); }

// Finds the faces for a label's font name in the default font's directory, falling back to the
// default faces.
SdlFontFaces& SdlTextRenderer::Faces(const std::string& family) {
    if (family.empty() || fontDir_.empty() || !IsPlainName(family)) return *defaultFaces_;
    auto it = families_.find(family);
    if (it == families_.end()) {
        const fs::path file = fs::path(fontDir_) / (family + ".ttf");
        std::error_code ec;
        // A missing family is remembered as null, so the disk is checked once per name.
        it = families_.emplace(family, fs::exists(file, ec) ? std::make_unique<SdlFontFaces>(file.string()) : nullptr).first;
    }
    return it->second ? *it->second : *defaultFaces_;
}

// Measures with the default faces and without wrapping. Empty text is one line high and 0 wide,
// and a trailing newline adds a line.
Vector2 SdlTextRenderer::Measure(std::string_view text, float fontSize, FontStyle style) {
    TTF_Font* font =
        defaultFaces_->Get(static_cast<int>(std::lround(fontSize)), style == FontStyle::Bold || style == FontStyle::BoldAndItalic,
                           style == FontStyle::Italic || style == FontStyle::BoldAndItalic);
    if (font == nullptr) return {};
    int lines = 0, widest = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // On the last line end is npos; the length is then huge and substr cuts it at the end of
        // the text.
        widest = std::max(widest, TextWidth(font, std::string(text.substr(start, end - start))));
        ++lines;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {static_cast<float>(widest), static_cast<float>(lines * TTF_FontLineSkip(font))};
}

// Builds the block as an ARGB surface that the caller must free, or returns null when no font
// opens or nothing has a visible size. alphaScale is the strongest run alpha, divided out here and
// applied again by Draw.
SDL_Surface* SdlTextRenderer::RenderBlock(const DrawItem& item, float boxWidth, float alphaScale) {
    SdlFontFaces& faces = Faces(item.font);
    // A limit of 0 means no wrapping. Draw rounds the width the same way in its key, so equal keys
    // wrap equally.
    const int limit = item.wrap ? std::max(1, static_cast<int>(std::floor(boxWidth + 0.5f))) : 0;

    std::vector<Line> lines(1);
    TTF_Font* lastFont = nullptr;
    auto finishMetrics = [&](Line& line, TTF_Font* fallback) {
        for (const auto& p : line.pieces) {
            line.ascent = std::max(line.ascent, TTF_FontAscent(p.font));
            line.height = std::max(line.height, TTF_FontLineSkip(p.font));
        }
        // A line without pieces, such as between two newlines, takes its height from the current
        // font so that it still occupies space.
        if (line.pieces.empty() && fallback != nullptr) {
            line.ascent = TTF_FontAscent(fallback);
            line.height = TTF_FontLineSkip(fallback);
        }
    };
    for (const auto& run : item.runs) {
        TTF_Font* font = faces.Get(static_cast<int>(std::lround(run.size)), run.bold, run.italic);
        if (font == nullptr) continue;
        lastFont = font;
        for (const auto& token : Tokens(run.text)) {
            if (token == "\n") {
                finishMetrics(lines.back(), font);
                lines.emplace_back();
                continue;
            }
            Line& line = lines.back();
            const int w = TextWidth(font, token);
            const int trimmed = TextWidth(font, TrimRight(token));
            // Only the word without its trailing spaces has to fit. With a limit of 100 and 70
            // used, a word of 28 plus a space of 6 stays on the line. A word wider than the limit
            // stays whole on a line of its own.
            if (limit > 0 && !line.pieces.empty() && line.width + trimmed > limit) {
                finishMetrics(line, font);
                lines.emplace_back();
            }
            // Fetched again because emplace_back may have moved the lines and left the earlier
            // reference dangling.
            Line& target = lines.back();
            if (!target.pieces.empty() && target.pieces.back().run == &run) {
                target.pieces.back().text += token;
                // The joined text is measured anew, since kerning can make it differ from the sum
                // of its parts.
                target.pieces.back().width = TextWidth(font, target.pieces.back().text);
            } else {
                target.pieces.push_back({token, &run, font, w});
            }
            target.width = 0;
            for (const auto& p : target.pieces) target.width += p.width;
        }
    }
    if (lastFont == nullptr) return nullptr;
    finishMetrics(lines.back(), lastFont);

    int width = 0, height = 0;
    for (auto& line : lines) {
        // Trailing spaces do not count for alignment.
        if (!line.pieces.empty()) {
            Piece& last = line.pieces.back();
            const int full = last.width;
            last.text = TrimRight(last.text);
            last.width = TextWidth(last.font, last.text);
            line.width -= full - last.width;
        }
        // Spacing scales the line's advance but not its ascent: a height of 20 at 1.2 becomes 24.
        // Negative spacing counts as 0.
        line.height = static_cast<int>(std::lround(static_cast<float>(line.height) * std::max(0.0f, item.lineSpacing)));
        width = std::max(width, line.width);
        height += line.height;
    }
    if (width <= 0 || height <= 0) return nullptr;
    // Wrapped text gets a block as wide as its box, so lines are aligned inside it; unwrapped text
    // gets the width of its longest line.
    width = std::min(std::max(width, limit), MAX_BLOCK_SIDE);
    height = std::min(height, MAX_BLOCK_SIDE);

    SDL_Surface* block = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (block == nullptr) return nullptr;
    SDL_FillRect(block, nullptr, 0);
    const float across = HorizontalFraction(item.alignment);
    int top = 0;
    for (const auto& line : lines) {
        // A line of 150 in a block of 200 with a fraction of 0.5 starts at 25.
        int x = static_cast<int>(std::lround(static_cast<float>(width - line.width) * across));
        for (const auto& p : line.pieces) {
            if (!p.text.empty()) {
                // Glyphs are rendered in white because Composite uses only their alpha and takes
                // the colour from the run.
                SDL_Surface* glyphs = TTF_RenderUTF8_Blended(p.font, p.text.c_str(), SDL_Color{255, 255, 255, 255});
                if (glyphs != nullptr) {
                    SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
                    if (argb != nullptr) {
                        Color c = p.run->color;
                        c.a = alphaScale > 0 ? c.a / alphaScale : 0;
                        // Shifts smaller text down to the shared baseline: with a line ascent of
                        // 18 and a piece ascent of 12 it starts 6 lower.
                        Composite(block, argb, x, top + line.ascent - TTF_FontAscent(p.font), c);
                        SDL_FreeSurface(argb);
                    }
                    SDL_FreeSurface(glyphs);
                }
            }
            x += p.width;
        }
        top += line.height;
    }
    return block;
}

// Draws one text item, building its block on first use. screenHeight converts the item's y-up
// position to SDL's y-down one.
void SdlTextRenderer::Draw(SDL_Renderer* renderer, const DrawItem& item, int screenHeight) {
    if (item.runs.empty()) return;
    if (!available()) {
        if (!warned_) Log::Error("[SdlBackend] no font: text is not drawn");
        warned_ = true;
        return;
    }
    float alphaScale = 0;
    // Run alphas of 0.5 and 0.25 give a scale of 0.5 and stored alphas of 1 and 0.5. A text that
    // fades as a whole keeps its key and reuses its texture.
    for (const auto& r : item.runs) alphaScale = std::max(alphaScale, std::clamp(r.color.a, 0.0f, 1.0f));
    if (alphaScale <= 0) return;

    const Vector2 c0 = item.corners[0], c1 = item.corners[1], c3 = item.corners[3];
    // Distances between corners give the box size even when the box is turned.
    const float boxWidth = Vector2::Distance(c0, c3);
    const float boxHeight = Vector2::Distance(c0, c1);

    std::string key = item.font;
    // Control characters separate the fields, so neighbouring values do not run together into the
    // same key.
    key += '\x1f';
    key += std::to_string(static_cast<int>(item.alignment)) + '\x1f' + std::to_string(item.lineSpacing) + '\x1f';
    key += item.wrap ? std::to_string(static_cast<int>(std::floor(boxWidth + 0.5f))) : "-";
    for (const auto& r : item.runs) {
        const Color32 c = r.color.WithAlpha(r.color.a / alphaScale).ToColor32();
        key += '\x1e' + r.text + '\x1f' + std::to_string(r.size) + (r.bold ? "b" : "") + (r.italic ? "i" : "") + '\x1f';
        key += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
    }

    auto it = blocks_.find(key);
    if (it == blocks_.end()) {
        Block b;
        if (SDL_Surface* surface = RenderBlock(item, boxWidth, alphaScale)) {
            b.texture = SDL_CreateTextureFromSurface(renderer, surface);
            b.width = surface->w;
            b.height = surface->h;
            SDL_FreeSurface(surface);
            if (b.texture != nullptr) SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
        }
        // A block that could not be built is stored with a null texture, so it is not laid out
        // again while it stays in use.
        it = blocks_.emplace(std::move(key), b).first;
    }
    Block& b = it->second;
    b.lastUsed = frame_;
    if (b.texture == nullptr) return;

    // The block inside the box (box-local, y up, from the box's centre), then turned with it.
    const float across = HorizontalFraction(item.alignment);
    const float down = VerticalFractionFromTop(item.alignment);
    const float bw = static_cast<float>(b.width), bh = static_cast<float>(b.height);
    // With a box of 200, a block of 120 and a fraction of 0, the block's centre is at -100 + 0 +
    // 60 = -40, flush with the left edge.
    const float lx = -boxWidth / 2 + across * (boxWidth - bw) + bw / 2;
    const float ly = boxHeight / 2 - down * (boxHeight - bh) - bh / 2;
    const float angle = item.rotation * std::numbers::pi_v<float> / 180.0f;
    const Vector2 centre = (item.corners[0] + item.corners[1] + item.corners[2] + item.corners[3]) / 4.0f;
    const float cx = centre.x + lx * std::cos(angle) - ly * std::sin(angle);
    const float cy = centre.y + lx * std::sin(angle) + ly * std::cos(angle);

    SDL_SetTextureAlphaMod(b.texture, static_cast<Uint8>(std::lround(alphaScale * 255.0f)));
    // The block keeps its own pixel size and its corner is rounded to whole pixels, so upright
    // text is copied without resampling.
    SDL_Rect dst{static_cast<int>(std::lround(cx - bw / 2)),
                 static_cast<int>(std::lround(static_cast<float>(screenHeight) - cy - bh / 2)), b.width, b.height};
    if (std::fabs(item.rotation) < 0.01f) {
        SDL_RenderCopy(renderer, b.texture, nullptr, &dst);
    } else {
        // SDL turns clockwise for positive angles, while the item's rotation is counter-clockwise
        // with y up, hence the minus sign.
        SDL_RenderCopyEx(renderer, b.texture, nullptr, &dst, -item.rotation, nullptr, SDL_FLIP_NONE);
    }
    ++blocksDrawn_;
}

void SdlTextRenderer::EndFrame() {
    ++frame_;
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        // The counter has already advanced, so a block drawn in this frame has an age of 1;
        // drawing it again resets its age.
        if (frame_ - it->second.lastUsed > UNUSED_FRAMES) {
            if (it->second.texture != nullptr) SDL_DestroyTexture(it->second.texture);
            it = blocks_.erase(it);
        } else {
            ++it;
        }
    }
}

// Empties the cache, so later Draw calls rebuild their blocks with the renderer they are given.
// Fonts stay open.
void SdlTextRenderer::ReleaseTextures() {
    for (auto& [key, b] : blocks_) {
        if (b.texture != nullptr) SDL_DestroyTexture(b.texture);
    }
    blocks_.clear();
}

}  // namespace engine::sdl
