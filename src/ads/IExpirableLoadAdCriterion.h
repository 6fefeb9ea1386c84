#pragma once
// A load criterion that can tell when its refusal may end, so that a refused location is tried
// again then rather than at every retry.

#include <optional>

#include "ads/AdLocation.h"
#include "frame/DateTime.h"

namespace kl {

class IReadOnlyMediatorInfoState;

class IExpirableLoadAdCriterion {
public:
    virtual ~IExpirableLoadAdCriterion() = default;
    // The wait after which a refusal at the location may change; none when it passes now or when
    // no time is known.
    virtual std::optional<TimeSpan> LoadRefusalWait(const AdLocation& location,
                                                    const IReadOnlyMediatorInfoState* mediatorInfoState) = 0;
};

}  // namespace kl
