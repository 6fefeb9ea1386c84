#pragma once
// A 128-bit version hash, written as 32 hexadecimal digits (a bundle's content id). The zero
// hash is the "no version" value.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Hash128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    // Exactly 32 hexadecimal digits, either case; nullopt for anything else.
    static std::optional<Hash128> TryParse(std::string_view hex);
    // As TryParse, with the zero hash for text that is not one.
    static Hash128 Parse(std::string_view hex);

    bool isValid() const { return high != 0 || low != 0; }
    // 32 lower-case hexadecimal digits.
    std::string ToString() const;

    auto operator<=>(const Hash128&) const = default;
};

}  // namespace engine
