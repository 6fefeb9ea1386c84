/*
 * Turns engine textures into SDL textures and keeps them between frames, one entry per texture
 * address. Get finds or makes the entry, stamps it with the current frame and copies the pixels
 * when the version differs; EndFrame advances that frame count and frees entries by it. The cache
 * owns the returned pointers, so callers must not destroy them or hold them past the next EndFrame
 * or Clear.
 */
#include "platform/engine/backends/sdl/SdlTextureCache.h"

#include <vector>

#include "platform/engine/Log.h"

namespace engine::sdl {

SDL_Texture* SdlTextureCache::Get(SDL_Renderer* renderer, const std::shared_ptr<Texture2D>& texture) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return nullptr;
    auto it = entries_.find(texture.get());
    // The same address may be a new texture once the old one was freed.
    if (it != entries_.end() && it->second.source.lock() != texture) {
        SDL_DestroyTexture(it->second.texture);
        entries_.erase(it);
        it = entries_.end();
    }
    if (it == entries_.end()) it = entries_.emplace(texture.get(), Entry{texture}).first;
    Entry& e = it->second;
    e.lastUsed = frame_;
    if (e.texture != nullptr && e.version == texture->version()) return e.texture;

    // A new version of the same size reuses the SDL texture; only a changed size needs a new one.
    if (e.texture == nullptr || e.width != texture->width() || e.height != texture->height()) {
        if (e.texture != nullptr) SDL_DestroyTexture(e.texture);
        e.texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, texture->width(), texture->height());
        if (e.texture == nullptr) {
            Log::Error("[SdlBackend] cannot make a texture for " + texture->name() + ": " + SDL_GetError());
            entries_.erase(it);
            return nullptr;
        }
        e.width = texture->width();
        e.height = texture->height();
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    }
    SDL_SetTextureScaleMode(e.texture, texture->filterMode() == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    const std::vector<std::uint8_t> rows = texture->TopDownPixels();
    // The pitch is bytes per row at four bytes a pixel: 256 pixels wide gives 1024.
    SDL_UpdateTexture(e.texture, nullptr, rows.data(), e.width * 4);
    e.version = texture->version();
    ++uploads_;
    return e.texture;
}

void SdlTextureCache::EndFrame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // An entry last used in frame 10 stays through frame 310 and goes at 311.
        if (it->second.source.expired() || frame_ - it->second.lastUsed > UNUSED_FRAMES) {
            SDL_DestroyTexture(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlTextureCache::Clear() {
    for (auto& [key, e] : entries_) SDL_DestroyTexture(e.texture);
    entries_.clear();
}

}  // namespace engine::sdl
