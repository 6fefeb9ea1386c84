/*
 * Computes a CRC-32 with zlib over one span or in steps, each Update carrying on from the value
 * the last one left.
 */
#include "platform/engine/bundles/Crc32.h"

#include <algorithm>

#include <zlib.h>

namespace engine {

std::uint32_t Crc32::Of(std::span<const std::uint8_t> bytes) {
    Crc32 crc;
    crc.Update(bytes.data(), bytes.size());
    return crc.value();
}

void Crc32::Update(const void* data, std::size_t size) {
    const auto* p = static_cast<const Bytef*>(data);
    // zlib takes 32-bit lengths.
    while (size > 0) {
        // At most 1 GiB a round, so 3 GiB takes three.
        auto part = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        value_ = static_cast<std::uint32_t>(crc32(value_, p, part));
        p += part;
        size -= part;
    }
}

}  // namespace engine
