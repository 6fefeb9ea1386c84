/*
 * Converts 128-bit hashes between 32 hex digits and two 64-bit halves, the first 16 digits forming
 * the high half.
 */
#include "platform/engine/bundles/Hash128.h"

namespace engine {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Hash128> Hash128::TryParse(std::string_view hex) {
    if (hex.size() != 32) return std::nullopt;
    Hash128 hash;
    for (std::size_t i = 0; i < 32; ++i) {
        int v = HexValue(hex[i]);
        if (v < 0) return std::nullopt;
        std::uint64_t& half = i < 16 ? hash.high : hash.low;
        // Each digit moves the half up four bits: "1f" gives 1, then 0x1f.
        half = (half << 4) | static_cast<std::uint64_t>(v);
    }
    return hash;
}

// Malformed text gives a default hash; TryParse tells the difference.
Hash128 Hash128::Parse(std::string_view hex) { return TryParse(hex).value_or(Hash128{}); }

std::string Hash128::ToString() const {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        // Filled from the end: i = 0 is the lowest digit, at index 15.
        out[15 - i] = DIGITS[(high >> (4 * i)) & 0xF];
        out[31 - i] = DIGITS[(low >> (4 * i)) & 0xF];
    }
    return out;
}

}  // namespace engine
