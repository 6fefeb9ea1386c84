// Decodes arbitrary bytes as a PNG image. A refusal must come with an error text; an accepted
// image must hold exactly width x height RGBA pixels within the decoder's bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/engine/ui/PngDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = engine::PngDecoder::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!image) {
        if (image.Error().empty()) std::abort();
        return 0;
    }
    if (image->width <= 0 || image->height <= 0) std::abort();
    if (image->width > engine::PngDecoder::MAX_DIMENSION || image->height > engine::PngDecoder::MAX_DIMENSION) std::abort();
    if (image->rgba.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4) std::abort();
    return 0;
}
