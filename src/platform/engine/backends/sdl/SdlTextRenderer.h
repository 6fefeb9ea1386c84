#pragma once
// Text of the draw list set with SDL_ttf: styled runs are broken into lines (at '\n', and at
// spaces when the label wraps), placed in the label's box by its alignment and turned with
// it. Each distinct block of text is drawn once into a texture and reused while it stays on
// screen; the label's overall alpha is applied when drawing, so fades reuse the texture.
//
// Faces: DejaVu Sans (regular, bold, oblique, bold oblique) unless a font file is given; a
// label's font name picks "<name>.ttf" beside the default face when there is one. Without any
// font, text is left out (logged once).

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/engine/ui/DrawList.h"

namespace engine::sdl {

class SdlFontFaces {
public:
    // regular: a .ttf file; its bold and oblique siblings (DejaVu's naming) are used if present.
    explicit SdlFontFaces(std::string regular);
    ~SdlFontFaces();
    SdlFontFaces(const SdlFontFaces&) = delete;
    SdlFontFaces& operator=(const SdlFontFaces&) = delete;

    // nullptr when the face cannot be opened.
    TTF_Font* Get(int size, bool bold, bool italic);
    bool available() const { return !regular_.empty(); }

private:
    std::string regular_, bold_, italic_, boldItalic_;
    std::map<std::tuple<int, bool, bool>, TTF_Font*> open_;
};

class SdlTextRenderer {
public:
    static constexpr int UNUSED_FRAMES = 120;
    static constexpr int MAX_BLOCK_SIDE = 4096;

    // fontPath: a TrueType file, or empty for the system's DejaVu Sans.
    explicit SdlTextRenderer(const std::string& fontPath);
    ~SdlTextRenderer();
    SdlTextRenderer(const SdlTextRenderer&) = delete;
    SdlTextRenderer& operator=(const SdlTextRenderer&) = delete;

    bool available() const { return defaultFaces_ && defaultFaces_->available(); }
    // The system's DejaVu Sans, or empty when it is not installed.
    static std::string FindDefaultFont();

    void Draw(SDL_Renderer* renderer, const DrawItem& item, int screenHeight);
    // The size of plain text (lines split at '\n') as this renderer would set it.
    Vector2 Measure(std::string_view text, float fontSize, FontStyle style);

    void EndFrame();
    void ReleaseTextures();
    std::size_t cachedBlocks() const { return blocks_.size(); }
    int blocksDrawn() const { return blocksDrawn_; }

private:
    struct Block {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        int lastUsed = 0;
    };
    SdlFontFaces& Faces(const std::string& family);
    // Lays the runs out and draws them into a surface (straight alpha); nullptr when empty.
    SDL_Surface* RenderBlock(const DrawItem& item, float boxWidth, float alphaScale);

    std::string fontDir_;
    std::unique_ptr<SdlFontFaces> defaultFaces_;
    std::map<std::string, std::unique_ptr<SdlFontFaces>> families_;
    std::unordered_map<std::string, Block> blocks_;
    int frame_ = 0;
    int blocksDrawn_ = 0;
    bool warned_ = false;
};

}  // namespace engine::sdl
