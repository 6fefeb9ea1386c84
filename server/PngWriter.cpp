/*
 * Builds a complete PNG in memory: uncompressed rows first, then a zlib stream, then the signature
 * and the three chunks a truecolour picture needs.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace studio {
namespace {

// PNG integers are big-endian; 258 is written as 0, 0, 1, 2.
void PutU32(std::string& out, uint32_t v) {
    out += char((v >> 24) & 0xFF);
    out += char((v >> 16) & 0xFF);
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

// The length counts the data alone, while the checksum covers type and data. The type must have at
// least four characters.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutU32(out, static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string PngWriter::Solid(uint32_t width, uint32_t height, uint8_t red, uint8_t green, uint8_t blue) {
    std::string raw;
    // Each row takes a filter byte plus three bytes per pixel, so 2 by 2 pixels need 14 bytes.
    raw.reserve(static_cast<size_t>(height) * (1 + width * 3));
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (uint32_t x = 0; x < width; ++x) {
            raw += char(red);
            raw += char(green);
            raw += char(blue);
        }
    }
    // Goes in as the buffer's capacity and comes back from compress as the bytes used, which is
    // what IDAT takes.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<Bytef> packed(packedSize);
    if (compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())) !=
        Z_OK) {
        throw std::runtime_error("png compression failed");
    }
    std::string header;
    PutU32(header, width);
    PutU32(header, height);
    header += char(8);  // bit depth
    header += char(2);  // truecolour
    // Compression method, filter method and no interlacing.
    header += std::string(3, '\0');
    std::string out = "\x89PNG\r\n\x1a\n";
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", std::string(reinterpret_cast<char*>(packed.data()), packedSize));
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace studio
