#pragma once
// The kinds of advert. The member names ("Interstitial", ...) are what the advert history stores
// and logs write; the configuration and analytics texts come from KLAdTypeConverter.

#include <cstdint>
#include <string>

namespace kl {

enum class KLAdType : std::int32_t { Interstitial = 0, Rewarded = 1, Banner = 2, Native = 3 };

// The member name; a value outside the four gives its number.
inline std::string ToString(KLAdType type) {
    switch (type) {
        case KLAdType::Interstitial:
            return "Interstitial";
        case KLAdType::Rewarded:
            return "Rewarded";
        case KLAdType::Banner:
            return "Banner";
        case KLAdType::Native:
            return "Native";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

}  // namespace kl
