#pragma once
// Banner adverts: a show draws a network order for the location and asks the networks one after
// another until one shows its banner; the one network whose banner is visible is remembered and
// hidden on request. Banners are not pre-loaded. The impression counts live in memory; the
// session's start again at each session start. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "ads/IAdsAnalytics.h"
#include "ads/IBannerAdNetworkMediator.h"
#include "ads/NetworkQueueGenerator.h"
#include "engagement/ISession.h"
#include "platform/async/Event.h"
#include "platform/async/Promise.h"

namespace kl {

class SimpleBannerAdNetworkMediator : public IBannerAdNetworkMediator,
                                      public std::enable_shared_from_this<SimpleBannerAdNetworkMediator> {
public:
    // Throws ArgumentNullException naming "queueGeneratorFactory", "sessionManager" or
    // "analytics". Follows the session's starts until shut down or destroyed.
    SimpleBannerAdNetworkMediator(std::shared_ptr<INetworkQueueGeneratorFactory> queueGeneratorFactory,
                                  std::shared_ptr<ISession> sessionManager, std::shared_ptr<IAdsAnalytics> analytics);

    void Init(const AdTypeMediationConfig& config,
              const std::vector<std::shared_ptr<IBannerAdNetworkWrapper>>& adNetworks) override;
    std::vector<std::shared_ptr<IBannerAdNetworkWrapper>> GetNetworks() const override;
    void ShowAd(const AdLocation& gameLocation, BannerPosition position) override;
    void HideAd() override;
    void Shutdown() override;

    std::int32_t LifetimeImpressions() const { return lifetimeImpressions_; }
    std::int32_t SessionImpressions() const { return sessionImpressions_; }

private:
    using Order = std::vector<AdNetworkId>;

    void AddNewNetworks(const std::vector<std::shared_ptr<IBannerAdNetworkWrapper>>& adNetworks);
    const AdNetworkFilter& UnionLocationConfigs(const AdLocation& location, const AdLocationMediationConfig& locationConfig);
    void InitLocationQueue(const AdLocation& location, const AdNetworkFilter& mergedFilter);
    AdLocation GetActualLocation(const AdLocation& gameLocation);
    async::Promise<int> TryShowAd(std::shared_ptr<const Order> order, const AdLocation& actualLocation, BannerPosition position,
                                  int index);
    void OnShown(const Order& order, int index, const AdLocation& gameLocation, const AdLocation& actualLocation,
                 const std::string& operationId);
    void IncrementImpressionCount(const AdLocation& actualLocation);
    void ResetSessionStatistics();

    std::shared_ptr<INetworkQueueGeneratorFactory> queueGeneratorFactory_;
    std::shared_ptr<IAdsAnalytics> analytics_;
    OrderedMap<AdNetworkId, std::shared_ptr<IBannerAdNetworkWrapper>> networksById_;
    OrderedMap<AdLocation, AdNetworkFilter> networksConfigsByLocation_;
    OrderedMap<AdLocation, std::shared_ptr<INetworkQueueGenerator>> networkQueueByLocation_;
    std::shared_ptr<IBannerAdNetworkWrapper> networkCurrentlyShowing_;
    std::int32_t lifetimeImpressions_ = 0;
    std::int32_t sessionImpressions_ = 0;
    OrderedMap<AdLocation, std::int32_t> sessionImpressionsByLocation_;
    bool initialized_ = false;
    std::vector<async::ScopedSubscription> clickSubscriptions_;
    async::ScopedSubscription sessionStart_;
    std::unordered_set<AdLocation> reported_;
};

}  // namespace kl
