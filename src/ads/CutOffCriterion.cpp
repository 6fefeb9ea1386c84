/*
 * Compares the time since the latest advert of the listed types with the location's cut-off, using
 * only the history passed in and keeping nothing between calls.
 */
#include "ads/CutOffCriterion.h"

#include "ads/AdTimeSpans.h"
#include "ads/IMediatorInfoState.h"
#include "frame/Extensions.h"

namespace kl {

CutOffCriterion::CutOffCriterion(MillisecondsMap cutOffInMilliseconds, std::vector<KLAdType> adTypes)
    : cutOffInMilliseconds_(std::move(cutOffInMilliseconds)), adTypes_(std::move(adTypes)) {
    if (adTypes_.empty()) throw ArgumentException("No adTypes provided.");
}

bool CutOffCriterion::CanShowAd(const AdLocation&, const AdLocation& actualLocation,
                                const IReadOnlyMediatorInfoState* mediatorInfoState) {
    Extensions::ThrowIfNull(mediatorInfoState, "mediatorInfoState");
    const std::int64_t* cutOff = cutOffInMilliseconds_.Find(actualLocation);
    if (cutOff == nullptr) return true;
    std::optional<double> smallest;
    for (KLAdType type : adTypes_) {
        std::optional<TimeSpan> since = mediatorInfoState->GetTimeSinceLastAdInSession(type);
        if (since && (!smallest || TotalMilliseconds(*since) < *smallest)) smallest = TotalMilliseconds(*since);
    }
    // No advert yet in the session passes. The comparison is strict: with a cut-off of 30000,
    // exactly 30000 milliseconds is still refused and 30001 passes.
    return !smallest || *smallest > static_cast<double>(*cutOff);
}

}  // namespace kl
