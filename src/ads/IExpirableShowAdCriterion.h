#pragma once
// A rule that may hold back the show of a rewarded advert, and says when its answer may change.
// A game may add one through KLArguments; it must report GameCriteria.

#include <optional>

#include "ads/AdLocation.h"
#include "ads/IShowAdCriterion.h"
#include "frame/DateTime.h"

namespace kl {

class IReadOnlyMediatorInfoState;

class IExpirableShowAdCriterion {
public:
    virtual ~IExpirableShowAdCriterion() = default;
    virtual ShowCriterionType Type() const = 0;
    // As IShowAdCriterion::CanShowAd; expirationTime receives the wait after which the answer
    // may change, or none.
    virtual bool CanShowAd(const AdLocation& gameLocation, const AdLocation& actualLocation,
                           std::optional<TimeSpan>& expirationTime, const IReadOnlyMediatorInfoState* mediatorInfoState) = 0;
};

}  // namespace kl
