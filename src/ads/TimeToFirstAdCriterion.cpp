/*
 * Allows an advert once the session has run longer than the configured wait, whatever the
 * location.
 */
#include "ads/TimeToFirstAdCriterion.h"

#include "ads/AdTimeSpans.h"
#include "ads/IMediatorInfoState.h"
#include "frame/Extensions.h"

namespace kl {

bool TimeToFirstAdCriterion::CanShowAd(const AdLocation&, const AdLocation&,
                                       const IReadOnlyMediatorInfoState* mediatorInfoState) {
    Extensions::ThrowIfNull(mediatorInfoState, "mediatorInfoState");
    // The comparison is strict: with a wait of 30000, exactly 30000 still holds the advert back.
    return TotalMilliseconds(mediatorInfoState->GetTimeSinceSessionStarted()) > millisecondsToFirstAd_;
}

}  // namespace kl
