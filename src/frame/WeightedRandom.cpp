#include "frame/WeightedRandom.h"

#include <limits>

#include "platform/engine/Random.h"

namespace kl::detail {

uint64_t SharedRandomBelow(uint64_t bound) {
    if (bound == 0) return 0;
    if (bound <= static_cast<uint64_t>(std::numeric_limits<int>::max())) {
        return static_cast<uint64_t>(engine::Random::Range(0, static_cast<int>(bound)));
    }
    // Beyond one draw's range: two 31-bit draws make a 62-bit value; the modulo bias is below
    // bound / 2^62, far under anything a weight table can show.
    constexpr int MAX = std::numeric_limits<int>::max();
    uint64_t high = static_cast<uint64_t>(engine::Random::Range(0, MAX));
    uint64_t low = static_cast<uint64_t>(engine::Random::Range(0, MAX));
    return ((high << 31) | low) % bound;
}

}  // namespace kl::detail
