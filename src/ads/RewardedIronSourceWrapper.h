#pragma once
// IronSource's rewarded videos. The SDK loads videos by itself, one at a time and for no
// location in particular: a preparation without a video is refused ("This is an auto-load
// network.") and the location hears of the next video through the SDK's availability. Every
// location told "available" is remembered; a show uses the one video up for all of them.
//
// The SDK reports the reward and the close apart, in either order. The show ends at the close;
// a reward that comes within rewardGraceSeconds after it still belongs to the show. A reward
// alone never ends a show; one that never closes frees the adapter after SHOW_TIMEOUT_SECONDS.
// Main thread only.

#include <memory>
#include <unordered_set>
#include <vector>

#include "ads/INetwork.h"
#include "frame/KLStopWatch.h"
#include "platform/async/Event.h"
#include "platform/async/Promise.h"

namespace sdk::ironsource {
struct IronSourceError;
struct IronSourcePlacement;
}  // namespace sdk::ironsource

namespace kl {

class RewardedIronSourceWrapper : public RewardedNetworkEvents {
public:
    static constexpr const char* NETWORK_ID = "supersonic";
    static constexpr float DEFAULT_REWARD_GRACE_SECONDS = 2;
    static constexpr float SHOW_TIMEOUT_SECONDS = 300;

    // Subscribes to the SDK's callbacks until destroyed. The key is not used.
    explicit RewardedIronSourceWrapper(const std::string& appKey, float rewardGraceSeconds = DEFAULT_REWARD_GRACE_SECONDS);
    ~RewardedIronSourceWrapper() override;

    const AdNetworkId& NetworkId() const override { return networkId_; }
    async::Promise<void> PrepareAd(const AdLocation& location) override;
    async::Promise<void> ShowAd(const AdLocation& location) override;
    // The locations that were told of the video a show uses up.
    std::unordered_set<AdLocation> GetAffectedLocations(const AdLocation& location) override;

private:
    void RewardedVideoAdClickedEvent(const sdk::ironsource::IronSourcePlacement& placement);
    void RewardedVideoAdClosedEvent();
    void RewardedVideoAdEndedEvent();
    void RewardedVideoAdOpenedEvent();
    void RewardedVideoAdRewardedEvent(const sdk::ironsource::IronSourcePlacement& placement);
    void RewardedVideoAdShowFailedEvent(const sdk::ironsource::IronSourceError& error);
    void RewardedVideoAdStartedEvent();
    void RewardedVideoAvailabilityChangedEvent(bool available);
    // The show is over for this adapter: a late reward is no longer the show's.
    void EndShow();
    void StopTimers();

    AdNetworkId networkId_{NETWORK_ID};
    float rewardGraceSeconds_;
    bool rewarded_ = false;
    bool closed_ = false;
    bool ongoingAd_ = false;
    async::Promise<void> showingAdPromise_ = nullptr;
    AdLocation currentLocation_ = AdLocation::Default();
    std::unordered_set<AdLocation> preparedLocations_;
    std::shared_ptr<KLStopWatch> graceTimer_;
    std::shared_ptr<KLStopWatch> showTimeout_;
    std::vector<async::ScopedSubscription> subscriptions_;
};

}  // namespace kl
