/*
 * Decides whether one more advert may load or show at a location by counting the recorded shows
 * inside the cap's period. Each question goes through CapTest, which finds the cap, gathers the
 * time stamps of the locations ServedBy accepts and works out the wait on a refusal. The history
 * is the caller's and is read afresh on each call. The only state that changes is the set of
 * locations already logged.
 */
#include "ads/CapCriterion.h"

#include <algorithm>

#include "ads/IMediatorInfoState.h"
#include "frame/Extensions.h"

namespace kl {

CapCriterion::CapCriterion(ParametersMap parametersByLocation, KLAdType adType, std::shared_ptr<ITimeService> timeService,
                           std::optional<std::vector<AdLocation>> configuredLocations)
    : parametersByLocation_(std::move(parametersByLocation)),
      adType_(adType),
      timeService_(Extensions::ThrowIfNull(std::move(timeService), "timeService")) {
    // An empty list still fills the optional, and then "defaultScreen" counts every recorded
    // location; no list at all makes it count only its own.
    if (configuredLocations) configuredLocations_.emplace(configuredLocations->begin(), configuredLocations->end());
}

bool CapCriterion::CanLoadAd(const AdLocation& location, const IReadOnlyMediatorInfoState* mediatorInfoState) {
    std::optional<TimeSpan> wait;
    return CapTest(location, mediatorInfoState, wait);
}

bool CapCriterion::CanShowAd(const AdLocation&, const AdLocation& actualLocation,
                             const IReadOnlyMediatorInfoState* mediatorInfoState) {
    std::optional<TimeSpan> wait;
    return CapTest(actualLocation, mediatorInfoState, wait);
}

bool CapCriterion::CanShowAd(const AdLocation&, const AdLocation& actualLocation, std::optional<TimeSpan>& expirationTime,
                             const IReadOnlyMediatorInfoState* mediatorInfoState) {
    return CapTest(actualLocation, mediatorInfoState, expirationTime);
}

std::optional<TimeSpan> CapCriterion::LoadRefusalWait(const AdLocation& location,
                                                      const IReadOnlyMediatorInfoState* mediatorInfoState) {
    std::optional<TimeSpan> wait;
    CapTest(location, mediatorInfoState, wait);
    // None means either that the load passes or that it is refused for good; CanLoadAd tells the
    // two apart.
    return wait;
}

bool CapCriterion::ServedBy(const AdLocation& recorded, const AdLocation& location) const {
    if (recorded == location) return true;
    if (!configuredLocations_ || location != AdLocation::Default()) return false;
    return !configuredLocations_->contains(recorded);
}

bool CapCriterion::CapTest(const AdLocation& location, const IReadOnlyMediatorInfoState* history, std::optional<TimeSpan>& wait) {
    Extensions::ThrowIfNull(history, "mediatorInfoState");
    // Clears what the caller's variable held, so that a pass or a lasting refusal cannot hand back
    // an old wait.
    wait.reset();
    const AdCapParameters* cap = parametersByLocation_.Find(location);
    if (cap == nullptr) {
        if (reported_.insert(location).second)
            Extensions::Log(*this, "Non configured location {0} for cap criterion.", location.Name());
        return true;
    }
    // No adverts allowed at all: refused for good, so there is no time to come back at.
    if (cap->Amount() <= 0) return false;

    std::vector<DateTime> stamps;
    for (const AdLocation& recorded : history->GetLocations(adType_)) {
        if (!ServedBy(recorded, location)) continue;
        auto inside = history->GetAdsTimestampsInInterval(adType_, recorded, cap->Period());
        stamps.insert(stamps.end(), inside.begin(), inside.end());
    }
    auto count = static_cast<std::int64_t>(stamps.size());
    if (count < cap->Amount()) return true;
    // The stamps were gathered location by location, so they are not yet in time order, which the
    // index below relies on. Here count is at least Amount and Amount at least 1, so the index
    // stays in range.
    std::sort(stamps.begin(), stamps.end());
    // The cap frees up once all but Amount - 1 of the counted shows have left the period.
    const DateTime& freeing = stamps[static_cast<std::size_t>(count - cap->Amount())];
    // With Amount 2, a period of 60 minutes and shows at 10:00, 10:10 and 10:20, the index is 1.
    // At 10:30 the 10:10 show is 20 minutes old, so the wait is 40 minutes; then only the 10:20
    // show still counts.
    wait = cap->Period() - (timeService_->UtcNow() - freeing);
    return false;
}

}  // namespace kl
