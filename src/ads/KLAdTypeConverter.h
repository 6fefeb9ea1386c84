#pragma once
// The texts of the advert types in the adverts configuration and in analytics ("kadtype"):
// "banner", "native", "interstitial", and "incentivizedInterstitial" for rewarded adverts.

#include <string>
#include <string_view>
#include <vector>

#include "ads/KLAdType.h"

namespace kl {

class KLAdTypeConverter {
public:
    static constexpr const char* INVALID_AD_TYPE_EXCEPTION = "Informed ad type does not exist!";

    // Ordinal and case-sensitive. Throws ArgumentOutOfRangeException carrying
    // INVALID_AD_TYPE_EXCEPTION for any other text.
    static KLAdType StringToAdType(std::string_view text);
    // Throws the same failure for a value outside the four types.
    static const std::string& AdTypeToString(KLAdType type);
    // "banner", "native", "interstitial", "incentivizedInterstitial": the order in which the
    // configuration parser walks the types.
    static const std::vector<std::string>& GetAdTypeNames();

    KLAdTypeConverter() = delete;
};

}  // namespace kl
