/*
 * Stores an image as four bytes per pixel with the bottom row first, and converts to and from
 * top-down order by flipping rows. Methods that change the pixels finish with Apply, after the new
 * data is in place.
 */
#include "platform/engine/ui/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/Log.h"
#include "platform/engine/ui/PngDecoder.h"
#include "platform/engine/ui/Sprite.h"

namespace engine {
namespace {

// Flipping is its own inverse, so the same function serves both loading and TopDownPixels. The
// buffer must hold width * height * 4 bytes.
std::vector<std::uint8_t> FlipRows(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::vector<std::uint8_t> out(rgba.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(out.data() + static_cast<std::size_t>(height - 1 - y) * row, rgba.data() + static_cast<std::size_t>(y) * row,
                    row);
    }
    return out;
}

// Any program that uses textures can load them from PNG files.
const bool g_loadersRegistered = (RegisterImageLoaders(), true);

}  // namespace

// Negative sizes become 0, and the pixels start as zero bytes, which is transparent black.
Texture2D::Texture2D(int width, int height, std::string name)
    : Object(std::move(name)),
      width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0) {}

Texture2D::~Texture2D() = default;

std::shared_ptr<Texture2D> Texture2D::FromPng(std::string_view bytes, std::string name) {
    auto tex = std::make_shared<Texture2D>(0, 0, name);
    if (!tex->LoadImage(bytes)) return nullptr;
    return tex;
}

bool Texture2D::LoadImage(std::string_view bytes) {
    auto image = PngDecoder::Decode(bytes);
    // Returns before any member is touched, so a failed load keeps the earlier image.
    if (!image) {
        Log::Warning("[Texture2D] cannot read image '" + name() + "': " + image.Error());
        return false;
    }
    width_ = image->width;
    height_ = image->height;
    pixels_ = FlipRows(image->rgba, width_, height_);
    Apply();
    return true;
}

std::vector<std::uint8_t> Texture2D::TopDownPixels() const { return FlipRows(pixels_, width_, height_); }

Color32 Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    // For width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36. The cast makes the product
    // std::size_t before it can overflow an int.
    const std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Texture2D::SetPixel(int x, int y, Color32 color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
    // Runs for each pixel set; SetPixels32 and Fill call it once for the whole image.
    Apply();
}

void Texture2D::Fill(Color32 color) {
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = color.r;
        pixels_[i + 1] = color.g;
        pixels_[i + 2] = color.b;
        pixels_[i + 3] = color.a;
    }
    Apply();
}

bool Texture2D::SetPixels32(const std::vector<std::uint8_t>& rgba) {
    // The data must match the current size exactly, bottom row first; otherwise nothing changes.
    if (rgba.size() != pixels_.size()) return false;
    pixels_ = rgba;
    Apply();
    return true;
}

}  // namespace engine
