#pragma once
// Audience Network enters the ads module here: no SDK start, only adapters, the native one from
// the "nativeIds" placement map and the rewarded one from "incentivizedInterstitialIds", each
// when the network's parameters hold its map. The player's consent decides whether the network
// may serve personalised adverts (advertiser tracking), before any advert loads and whenever
// the player answers again.

#include <memory>
#include <string>

#include "ads/IAdNetworkInitializer.h"

namespace kl {

class FanInitializer : public IAdNetworkInitializer {
public:
    static constexpr const char* NETWORK_ID = "facebookaudience";

    std::string NetworkID() const override { return NETWORK_ID; }
    std::shared_ptr<AdNetworkWrappers> Initialize(const AdsConfig::NetworkParametersMap* networkSpecificConfigs,
                                                  bool hasConsented) override;
    void OnConsentChanged(bool hasConsented) override;
};

}  // namespace kl
