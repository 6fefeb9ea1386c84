#pragma once
// IronSource's interstitial adverts. The SDK holds one interstitial at a time, not tied to a
// location: one shared load serves every location that asks while it runs, and a show at any
// location uses it up for all of them. So every location told "available" is remembered, all of
// them hear "unavailable" when the advert is shown, and all of them are the show's affected
// locations. Main thread only.

#include <memory>
#include <unordered_set>
#include <vector>

#include "ads/INetwork.h"
#include "platform/async/Event.h"
#include "platform/async/Promise.h"

namespace sdk::ironsource {
struct IronSourceError;
}

namespace kl {

class InterstitialIronSourceWrapper : public InterstitialNetworkEvents {
public:
    static constexpr const char* NETWORK_ID = "supersonic";

    // Subscribes to the SDK's callbacks until destroyed. The key is not used.
    explicit InterstitialIronSourceWrapper(const std::string& appKey);
    ~InterstitialIronSourceWrapper() override = default;

    const AdNetworkId& NetworkId() const override { return networkId_; }
    async::Promise<void> PrepareAd(const AdLocation& location) override;
    async::Promise<void> ShowAd(const AdLocation& location) override;
    // Every location waiting on or told of the shared advert, as the set stands now.
    std::unordered_set<AdLocation> GetAffectedLocations(const AdLocation& location) override;

    // A shared load failed, once per location that waited for it. Nothing here subscribes.
    INetwork::LocationEvent& AdLoadFailed() { return adLoadFailed_; }

private:
    void AdClickedEvent();
    void AdClosedEvent();
    void AdLoadFailedEvent(const sdk::ironsource::IronSourceError& error);
    void AdOpenedEvent();
    void AdReadyEvent();
    void AdRewardedEvent();
    void AdShowFailedEvent(const sdk::ironsource::IronSourceError& error);
    void AdShowSucceededEvent();

    AdNetworkId networkId_{NETWORK_ID};
    std::unordered_set<AdLocation> preparedLocations_;
    async::Promise<void> loadingAdPromise_ = nullptr;
    async::Promise<void> showingAdPromise_ = nullptr;
    AdLocation shownLocation_ = AdLocation::Default();
    INetwork::LocationEvent adLoadFailed_;
    std::vector<async::ScopedSubscription> subscriptions_;
};

}  // namespace kl
