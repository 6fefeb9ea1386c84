#pragma once
// A texture: RGBA32 pixels without mip levels. Rows are kept bottom-up, as the engine counts
// them: pixel (0, 0) is the lower-left one. PNG files (rows top-down) are turned over on load.
//
//   auto tex = Texture2D::FromPng(bytes, "avatar");   // nullptr (logged) when unreadable
//   Color32 c = tex->GetPixel(0, 0);                   // lower-left
//   tex->SetPixel(1, 1, {255, 0, 0, 255}); tex->Apply();
//
// Renderers may cache what they upload: version() changes whenever the pixels change.
// Resources::Load<Texture2D>("path") finds .png files (the loader is registered by the UI).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/ui/Color.h"

namespace engine {

enum class FilterMode { Point, Bilinear };

class Texture2D : public Object {
public:
    // A texture of that size, transparent black. Sizes below 0 count as 0.
    Texture2D(int width, int height, std::string name = {});
    ~Texture2D() override;

    // Decodes PNG bytes; nullptr (logged as a warning with the name) when they are not a
    // readable PNG or exceed the size limits of PngDecoder.
    static std::shared_ptr<Texture2D> FromPng(std::string_view bytes, std::string name = {});
    // Replaces size and pixels with the decoded PNG; false (nothing changed) when unreadable.
    bool LoadImage(std::string_view bytes);

    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode() const { return filterMode_; }
    void SetFilterMode(FilterMode mode) { filterMode_ = mode; }

    // width * height * 4 bytes, rows bottom-up.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // The same rows top-down, as most drawing libraries want them.
    std::vector<std::uint8_t> TopDownPixels() const;

    // Outside the texture: transparent black (reads) or nothing (writes).
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 color);
    // Fills the whole texture.
    void Fill(Color32 color);
    // Replaces the pixels (rows bottom-up); false when the size does not match.
    bool SetPixels32(const std::vector<std::uint8_t>& rgba);
    // Marks the pixels as changed for renderers (SetPixel/Fill/SetPixels32 do it too).
    void Apply() { ++version_; }
    std::uint64_t version() const { return version_; }

private:
    int width_ = 0;
    int height_ = 0;
    FilterMode filterMode_ = FilterMode::Bilinear;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 1;
};

}  // namespace engine
