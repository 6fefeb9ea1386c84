#pragma once
// The advert history, shared by the interstitial and rewarded mediators and their pre-loaders:
// per advert type and location, the adverts shown in this session and since the installation,
// the time of the last one in this session, and the times of the most recent ones (a ring of
// capCount). The lifetime part is stored in the object store under "_MediatorInfoState" as a list
// of {"AdType", "AdLocation", "AdsInLifetime", "Timestamps"}; the session part lives in memory and
// starts again at every session start. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/IMediatorInfoState.h"
#include "ads/OrderedMap.h"
#include "frame/CircularBuffer.h"
#include "frame/NativeTimeService.h"
#include "platform/async/Event.h"

namespace kl {

class IKLObjectSerializer;
class ISession;

class MediatorInfoState : public IMediatorInfoState {
public:
    static constexpr const char* MEDIATOR_INFO_STATE_DB_KEY = "_MediatorInfoState";

    // Throws ArgumentNullException naming "sessionManager", "objectSerializer" or "timeService",
    // ArgumentOutOfRangeException for a capacity below 1.
    // Loads the stored history (records that cannot be read are logged and skipped), starts a
    // session and follows the session tracker's session starts until destroyed.
    MediatorInfoState(std::int32_t timestampCountCap, std::shared_ptr<ITimeService> timeService,
                      std::shared_ptr<IKLObjectSerializer> objectSerializer, std::shared_ptr<ISession> sessionManager);

    void UpdateAdShowInfo(KLAdType adType, const AdLocation& location) override;
    std::optional<TimeSpan> GetTimeSinceLastAdInSession(std::optional<KLAdType> adType) const override;
    TimeSpan GetTimeSinceSessionStarted() const override;
    std::int32_t GetAdsCountInSession(KLAdType adType, const std::optional<AdLocation>& location) const override;
    std::int32_t GetAdsCountInLifetime(KLAdType adType, const std::optional<AdLocation>& location) const override;
    std::vector<DateTime> GetAdsTimestampsInInterval(KLAdType adType, const AdLocation& location,
                                                     TimeSpan timeWindow) const override;
    std::vector<AdLocation> GetLocations(KLAdType adType) const override;

private:
    struct ByLocation {
        std::int32_t adsInSession = 0;
        std::int32_t adsInLifetime = 0;
        CircularBuffer<DateTime> lastSeenAdsLifetime;
        std::optional<DateTime> lastSeenAdSession;
    };
    struct ByType {
        OrderedMap<AdLocation, ByLocation> infoStateByLocation;
        std::int32_t capCount;
    };

    void Load();
    void StartSession();
    void Save();
    const ByType& TypeState(KLAdType adType) const { return infoStateByType_.At(adType); }
    std::optional<TimeSpan> TimeSinceLastAd(KLAdType adType) const;

    std::shared_ptr<ITimeService> timeService_;
    std::shared_ptr<IKLObjectSerializer> objectSerializer_;
    OrderedMap<KLAdType, ByType> infoStateByType_;
    DateTime sessionStartTime_;
    async::ScopedSubscription sessionStart_;
};

}  // namespace kl
