/*
 * Translates between advert types and their texts by searching one four-entry table. Both
 * directions and the list of names read that table, so they cannot disagree.
 */
#include "ads/KLAdTypeConverter.h"

#include <array>
#include <utility>

#include "frame/ArgumentException.h"

namespace kl {

namespace {

// The fill order is the order of GetAdTypeNames.
const std::array<std::pair<KLAdType, std::string>, 4>& AdTypeToStringMap() {
    // Reordering the entries changes only GetAdTypeNames; the lookups do not depend on the order,
    // as each type and each text occurs once.
    static const std::array<std::pair<KLAdType, std::string>, 4> map{{{KLAdType::Banner, "banner"},
                                                                      {KLAdType::Native, "native"},
                                                                      {KLAdType::Interstitial, "interstitial"},
                                                                      {KLAdType::Rewarded, "incentivizedInterstitial"}}};
    return map;
}

[[noreturn]] void ThrowInvalidType() {
    throw ArgumentOutOfRangeException("adType", KLAdTypeConverter::INVALID_AD_TYPE_EXCEPTION);
}

}  // namespace

KLAdType KLAdTypeConverter::StringToAdType(std::string_view text) {
    for (const auto& [type, name] : AdTypeToStringMap())
        if (name == text) return type;
    // Empty text or different case, such as "Banner", finds no entry and ends here.
    ThrowInvalidType();
}

// The reference points into the static table, so it outlives the call.
const std::string& KLAdTypeConverter::AdTypeToString(KLAdType type) {
    for (const auto& [member, name] : AdTypeToStringMap())
        if (member == type) return name;
    ThrowInvalidType();
}

const std::vector<std::string>& KLAdTypeConverter::GetAdTypeNames() {
    // Built on the first call and shared by later ones.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& entry : AdTypeToStringMap()) out.push_back(entry.second);
        return out;
    }();
    return names;
}

}  // namespace kl
