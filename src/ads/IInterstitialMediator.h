#pragma once
// The interstitial mediator as the ads module drives it.

#include <memory>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/IInterstitialAds.h"
#include "ads/INetwork.h"
#include "ads/PreLoadManager.h"

namespace kl {

class IInterstitialMediator : public IInterstitialAds {
public:
    using AvailabilityChangedEvent = IPreLoadManager<IInterstitialNetwork>::AvailabilityChangedEvent;

    // Starts pre-loading. Throws for an invalid configuration (two adapters with one id, an
    // invalid network entry).
    virtual void Init(const AdTypeMediationConfig& config,
                      const std::vector<std::shared_ptr<IInterstitialNetwork>>& adNetworks) = 0;
    // Whether a network holds an advert at the configured location now (not mapped).
    virtual bool HasAvailableAd(const AdLocation& actualLocation) = 0;
    // Stops pre-loading and ends a show under way (its whenClosed runs).
    virtual void Shutdown() = 0;
    // The pre-loader's availability events, passed on.
    virtual AvailabilityChangedEvent& AdAvailabilityChanged() = 0;
};

}  // namespace kl
