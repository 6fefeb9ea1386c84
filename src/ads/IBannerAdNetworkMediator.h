#pragma once
// The banner mediator as the ads module drives it.

#include <memory>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/IBannerAdNetworkWrapper.h"
#include "ads/IBannerAds.h"

namespace kl {

class IBannerAdNetworkMediator : public IBannerAds {
public:
    // May run again: networks and location filters accumulate. Throws for an invalid network
    // entry.
    virtual void Init(const AdTypeMediationConfig& config,
                      const std::vector<std::shared_ptr<IBannerAdNetworkWrapper>>& adNetworks) = 0;
    // The registered networks; none before Init has completed.
    virtual std::vector<std::shared_ptr<IBannerAdNetworkWrapper>> GetNetworks() const = 0;
    // Stops following the session (and so the banner counts' resets).
    virtual void Shutdown() = 0;
};

}  // namespace kl
