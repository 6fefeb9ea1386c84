#pragma once
// CRC-32 (the zlib / IEEE 802.3 polynomial), the check value of bundle files.

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

class Crc32 {
public:
    static std::uint32_t Of(std::span<const std::uint8_t> bytes);

    void Update(const void* data, std::size_t size);
    std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_ = 0;
};

}  // namespace engine
