#pragma once
// Draws one frame of the scene: the main camera's background colour, then the draw list of the
// UI (what the cameras see, then the overlay canvases in sort order), meshes as textured
// triangles and texts through SdlTextRenderer. It also keeps the engine's Screen at the frame's
// size and gives the UI's layouts real text sizes.

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/backends/sdl/SdlTextRenderer.h"
#include "platform/engine/backends/sdl/SdlTextureCache.h"
#include "platform/engine/ui/DrawList.h"

namespace engine::sdl {

class SdlSceneRenderer {
public:
    explicit SdlSceneRenderer(const std::string& fontPath);
    ~SdlSceneRenderer();
    SdlSceneRenderer(const SdlSceneRenderer&) = delete;
    SdlSceneRenderer& operator=(const SdlSceneRenderer&) = delete;

    // The frame's size in pixels, and the display's dots per inch when known.
    void SetScreenSize(int width, int height);
    void SetDpi(float dpi) { dpi_ = dpi; }
    // Phase 1, after the events: the engine's Screen follows the frame.
    void BeginFrame();
    void Draw(SDL_Renderer* renderer);
    // Textures belong to one renderer: forget them before it goes.
    void ReleaseTextures();

    const SdlTextureCache& textures() const { return textures_; }
    const SdlTextRenderer& text() const { return text_; }

private:
    void DrawMesh(SDL_Renderer* renderer, const DrawItem& item);

    SdlTextureCache textures_;
    SdlTextRenderer text_;
    std::vector<DrawItem> items_;
    std::vector<SDL_Vertex> vertices_;
    int width_ = 0;
    int height_ = 0;
    float dpi_ = 0;
    std::uint64_t measurerSerial_ = 0;
};

}  // namespace engine::sdl
