#pragma once
// The advert history: which adverts were shown, per advert type and location, in this session
// and since the installation. The mediators write it; the criteria read it.

#include <cstdint>
#include <optional>
#include <vector>

#include "ads/AdLocation.h"
#include "ads/KLAdType.h"
#include "frame/DateTime.h"

namespace kl {

class IReadOnlyMediatorInfoState {
public:
    virtual ~IReadOnlyMediatorInfoState() = default;
    // Since the last advert of the type in this session, or of any type when none is given; none
    // when there was no such advert.
    virtual std::optional<TimeSpan> GetTimeSinceLastAdInSession(std::optional<KLAdType> adType) const = 0;
    virtual TimeSpan GetTimeSinceSessionStarted() const = 0;
    // At the location, or summed over every location when none is given.
    virtual std::int32_t GetAdsCountInSession(KLAdType adType, const std::optional<AdLocation>& location) const = 0;
    virtual std::int32_t GetAdsCountInLifetime(KLAdType adType, const std::optional<AdLocation>& location) const = 0;
    // The location's recorded show times younger than the window, oldest first.
    virtual std::vector<DateTime> GetAdsTimestampsInInterval(KLAdType adType, const AdLocation& location,
                                                             TimeSpan timeWindow) const = 0;
    // Every location with a record of the type, in the order they were first recorded.
    virtual std::vector<AdLocation> GetLocations(KLAdType adType) const = 0;
};

class IMediatorInfoState : public IReadOnlyMediatorInfoState {
public:
    // Records one shown advert at the game location (the location the game asked for) and saves
    // the history.
    virtual void UpdateAdShowInfo(KLAdType adType, const AdLocation& location) = 0;
};

}  // namespace kl
