#pragma once
// A PNG reader over zlib, for pictures from the packaged files, bundles and downloads. It
// accepts every standard colour type and bit depth, palettes with transparency, tRNS colour
// keys and interlaced files, and answers RGBA32 with rows top-down as stored. Input is
// untrusted: chunk CRCs are checked, sizes are bounded, and any fault gives an error text,
// never a crash.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    // True and the image, or false and the reason in error.
    static bool Decode(std::string_view bytes, DecodedImage& out, std::string& error);
    // The PNG signature is there.
    static bool LooksLikePng(std::string_view bytes);
};

}  // namespace engine
