#pragma once
// SDL textures made from the engine's textures, uploaded once and again only when the
// texture's pixels change (its version). Entries whose texture is gone, or that went unused for
// a while, are dropped, so unloaded bundles do not keep their pictures in the renderer.

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/engine/ui/Texture2D.h"

namespace engine::sdl {

class SdlTextureCache {
public:
    static constexpr int UNUSED_FRAMES = 300;

    SdlTextureCache() = default;
    ~SdlTextureCache() { Clear(); }
    SdlTextureCache(const SdlTextureCache&) = delete;
    SdlTextureCache& operator=(const SdlTextureCache&) = delete;

    // The renderer's texture for this one (nullptr for an empty texture or on failure).
    SDL_Texture* Get(SDL_Renderer* renderer, const std::shared_ptr<Texture2D>& texture);
    // Once per frame: forgets textures that are gone or were not drawn for UNUSED_FRAMES.
    void EndFrame();
    void Clear();
    std::size_t size() const { return entries_.size(); }
    int uploads() const { return uploads_; }

private:
    struct Entry {
        std::weak_ptr<Texture2D> source;
        SDL_Texture* texture = nullptr;
        std::uint64_t version = 0;
        int width = 0;
        int height = 0;
        int lastUsed = 0;
    };
    std::unordered_map<const Texture2D*, Entry> entries_;
    int frame_ = 0;
    int uploads_ = 0;
};

}  // namespace engine::sdl
