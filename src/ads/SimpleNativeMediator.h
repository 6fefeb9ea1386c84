#pragma once
// Native adverts at named locations: a show asks the networks of the location's filter, in filter
// order, until one fills the game's view, and asks each network it tried to prepare its next
// advert. No lottery, pre-loader, criteria or history. The networks' events reach the analytics
// with their own location. Main thread only.

#include <memory>
#include <unordered_set>
#include <vector>

#include "ads/AdNetworkAvailabilityMonitor.h"
#include "ads/IAdsAnalytics.h"
#include "ads/INativeMediator.h"

namespace kl {

class SimpleNativeMediator : public INativeMediator {
public:
    static constexpr KLAdType AD_TYPE = KLAdType::Native;
    // The fixed orders handed to the analytics for native adverts.
    static constexpr std::int32_t BACKFILL_INDEX = 0;
    static constexpr std::int32_t SESSION_ORDER = 1;
    static constexpr std::int32_t SESSION_LOCATION_ORDER = 1;
    static constexpr std::int32_t USER_ORDER = 1;

    // Throws ArgumentNullException("adsAnalytics").
    explicit SimpleNativeMediator(std::shared_ptr<IAdsAnalytics> adsAnalytics);
    ~SimpleNativeMediator() override { ShutDown(); }

    // A network id given twice is logged and its second adapter left out; a network that fails
    // to prepare at a location is logged and the others go on.
    void Init(const AdTypeMediationConfig& config, const std::vector<std::shared_ptr<INativeNetwork>>& networks) override;
    std::vector<std::shared_ptr<INativeNetwork>> GetNativeNetworkWrappers() const override;
    bool HasAvailableAd(const AdLocation& gameLocation) override;
    engine::Ref<NativeAdObject> ShowAd(const AdLocation& gameLocation, engine::Ref<NativeAdObject> adObject,
                                       engine::Ref<engine::Transform> adParent) override;
    void ClearAd(const AdLocation& location) override;
    AvailabilityChangedEvent& AdAvailabilityChanged() override { return adAvailabilityChanged_; }
    void ShutDown() override { subscriptions_.clear(); }

private:
    AdLocation ActualLocation(const AdLocation& gameLocation);
    void Subscribe(const std::shared_ptr<INativeNetwork>& network);

    OrderedMap<AdNetworkId, std::shared_ptr<INativeNetwork>> networksById_;
    OrderedMap<AdLocation, AdNetworkFilter> networksConfigsByLocation_;
    OrderedMap<AdLocation, std::shared_ptr<INativeNetwork>> showingNetworkByLocation_;
    AdNetworkAvailabilityMonitor availabilityMonitor_;
    std::shared_ptr<IAdsAnalytics> adsAnalytics_;
    AvailabilityChangedEvent adAvailabilityChanged_;
    std::vector<async::ScopedSubscription> subscriptions_;
    std::unordered_set<AdLocation> reported_;
};

}  // namespace kl
