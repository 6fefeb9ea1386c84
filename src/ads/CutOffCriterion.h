#pragma once
// Holds an advert back at a location until a time has passed since the last advert of any of the
// given types, wherever it was shown in this session. A location without an entry passes.

#include <cstdint>
#include <vector>

#include "ads/AdLocation.h"
#include "ads/IShowAdCriterion.h"
#include "ads/KLAdType.h"
#include "ads/OrderedMap.h"

namespace kl {

class CutOffCriterion : public IShowAdCriterion {
public:
    using MillisecondsMap = OrderedMap<AdLocation, std::int64_t>;

    // Throws ArgumentException("No adTypes provided.") for an empty list.
    CutOffCriterion(MillisecondsMap cutOffInMilliseconds, std::vector<KLAdType> adTypes);

    ShowCriterionType Type() const override { return ShowCriterionType::CutOffInSeconds; }
    bool CanShowAd(const AdLocation& gameLocation, const AdLocation& actualLocation,
                   const IReadOnlyMediatorInfoState* mediatorInfoState) override;

    const MillisecondsMap& CutOffInMilliseconds() const { return cutOffInMilliseconds_; }
    const std::vector<KLAdType>& AdTypes() const { return adTypes_; }

private:
    MillisecondsMap cutOffInMilliseconds_;
    std::vector<KLAdType> adTypes_;
};

}  // namespace kl
