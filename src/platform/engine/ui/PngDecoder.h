#pragma once
// PNG pictures from the packaged files, bundles and downloads, read with libpng. Every standard
// colour type and bit depth, palettes with transparency, tRNS colour keys and interlaced files
// come out as RGBA32 with rows top-down as stored. Input is untrusted: every chunk CRC is
// checked, sizes are bounded before anything is allocated, and any fault gives an error text,
// never a crash.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace engine {

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top-down
};

class PngDecoder {
public:
    // Larger pictures are refused, so that a forged header cannot exhaust memory.
    static constexpr int MAX_DIMENSION = 16384;
    static constexpr std::int64_t MAX_PIXELS = 16LL * 1024 * 1024;

    // The image, or why it was refused.
    static base::Result<DecodedImage> Decode(std::string_view bytes);
    // The PNG signature is there.
    static bool LooksLikePng(std::string_view bytes);
};

}  // namespace engine
