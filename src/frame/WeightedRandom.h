#pragma once
// Draws one item with probability proportional to its integer weight. The entries are copied, in
// order, when it is made: later changes to the caller's map cannot skew the draw. Negative weights
// count as 0; the sum is kept in 64 bits.
//
// GetItem(-1) draws from the engine's shared generator; any other seed draws from a private
// generator seeded with it, so a seeded draw is reproducible and never disturbs other draws.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace kl {

namespace detail {
// A uniform integer in [0, bound) from the engine's shared generator; 0 for a bound of 0.
uint64_t SharedRandomBelow(uint64_t bound);
}  // namespace detail

template <class T>
class WeightedRandom {
public:
    explicit WeightedRandom(std::vector<std::pair<T, int32_t>> items) {
        for (auto& [item, weight] : items) {
            int64_t w = weight < 0 ? 0 : weight;
            sumOfWeight_ += w;
            items_.emplace_back(std::move(item), w);
        }
    }
    template <class Compare, class Alloc>
    explicit WeightedRandom(const std::map<T, int32_t, Compare, Alloc>& items)
        : WeightedRandom(std::vector<std::pair<T, int32_t>>(items.begin(), items.end())) {}

    // The chosen item; nothing for an empty list or when every weight is 0.
    std::optional<T> GetItem(int seed = -1) const {
        if (seed == -1) return Pick(detail::SharedRandomBelow(static_cast<uint64_t>(sumOfWeight_)));
        std::mt19937_64 generator(static_cast<uint64_t>(static_cast<uint32_t>(seed)));
        return Pick(Below(generator, static_cast<uint64_t>(sumOfWeight_)));
    }

    // The item that owns position r of [0, sum).
    std::optional<T> Pick(uint64_t r) const {
        for (const auto& [item, weight] : items_) {
            if (r < static_cast<uint64_t>(weight)) return item;
            r -= static_cast<uint64_t>(weight);
        }
        return std::nullopt;
    }

    int64_t SumOfWeight() const { return sumOfWeight_; }
    const std::vector<std::pair<T, int64_t>>& Items() const { return items_; }

private:
    template <class G>
    static uint64_t Below(G& generator, uint64_t bound) {
        if (bound == 0) return 0;
        return std::uniform_int_distribution<uint64_t>(0, bound - 1)(generator);
    }

    std::vector<std::pair<T, int64_t>> items_;
    int64_t sumOfWeight_ = 0;
};

}  // namespace kl
