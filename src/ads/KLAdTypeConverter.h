#pragma once
// The texts of the advert types in the adverts configuration and in analytics ("kadtype"):
// "banner", "native", "interstitial", and "incentivizedInterstitial" for rewarded adverts.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ads/KLAdType.h"
#include "frame/ArgumentException.h"

namespace kl {

class KLAdTypeConverter {
public:
    static constexpr const char* INVALID_AD_TYPE_EXCEPTION = "Informed ad type does not exist!";

    // Ordinal and case-sensitive. Throws ArgumentOutOfRangeException carrying
    // INVALID_AD_TYPE_EXCEPTION for any other text.
    static KLAdType StringToAdType(std::string_view text) {
        for (const auto& [type, name] : AdTypeToStringMap())
            if (name == text) return type;
        ThrowInvalidType();
    }

    // Throws the same failure for a value outside the four types.
    static const std::string& AdTypeToString(KLAdType type) {
        for (const auto& [member, name] : AdTypeToStringMap())
            if (member == type) return name;
        ThrowInvalidType();
    }

    // "banner", "native", "interstitial", "incentivizedInterstitial": the order in which the
    // configuration parser walks the types.
    static const std::vector<std::string>& GetAdTypeNames() {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> out;
            for (const auto& entry : AdTypeToStringMap()) out.push_back(entry.second);
            return out;
        }();
        return names;
    }

    KLAdTypeConverter() = delete;

private:
    using Entry = std::pair<KLAdType, std::string>;

    // Filled in the order of GetAdTypeNames.
    static const std::array<Entry, 4>& AdTypeToStringMap() {
        static const std::array<Entry, 4> map{{{KLAdType::Banner, "banner"},
                                               {KLAdType::Native, "native"},
                                               {KLAdType::Interstitial, "interstitial"},
                                               {KLAdType::Rewarded, "incentivizedInterstitial"}}};
        return map;
    }

    [[noreturn]] static void ThrowInvalidType() { throw ArgumentOutOfRangeException("adType", INVALID_AD_TYPE_EXCEPTION); }
};

}  // namespace kl
