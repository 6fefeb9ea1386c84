#pragma once
// A rule that may hold back the show of an interstitial advert. A game may add one through
// KLArguments; it must report GameCriteria.

#include <cstdint>
#include <string>

#include "ads/AdLocation.h"

namespace kl {

class IReadOnlyMediatorInfoState;

enum class ShowCriterionType : std::int32_t { GameCriteria = 0, TimeToFirstAd = 1, CutOffInSeconds = 2, Cap = 3 };
inline std::string ToString(ShowCriterionType type) {
    switch (type) {
        case ShowCriterionType::GameCriteria:
            return "GameCriteria";
        case ShowCriterionType::TimeToFirstAd:
            return "TimeToFirstAd";
        case ShowCriterionType::CutOffInSeconds:
            return "CutOffInSeconds";
        case ShowCriterionType::Cap:
            return "Cap";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

class IShowAdCriterion {
public:
    virtual ~IShowAdCriterion() = default;
    virtual ShowCriterionType Type() const = 0;
    // gameLocation: the location the game asked for; actualLocation: the configured location
    // that serves it. A null history throws ArgumentNullException("mediatorInfoState").
    virtual bool CanShowAd(const AdLocation& gameLocation, const AdLocation& actualLocation,
                           const IReadOnlyMediatorInfoState* mediatorInfoState) = 0;
};

}  // namespace kl
