#pragma once
// Small helpers of the store.

#include "store/CreditMap.h"

namespace kl {

class ShopUtils {
public:
    // Every entry of a, then every entry of b, each written by name: b's amount wins for a name
    // both hold, and the name keeps a's place.
    static CreditMap ConcatCredits(const CreditMap& a, const CreditMap& b) {
        CreditMap joined = a;
        for (const auto& [name, amount] : b) joined.Set(name, amount);
        return joined;
    }
};

}  // namespace kl
