#pragma once
// Small solid-colour PNG pictures: the social network's profile pictures.

#include <cstdint>
#include <string>

namespace studio {

class PngWriter {
public:
    static std::string Solid(uint32_t width, uint32_t height, uint8_t red, uint8_t green, uint8_t blue);
};

}  // namespace studio
