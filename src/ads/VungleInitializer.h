#pragma once
// Vungle enters the ads module here: each initialisation makes a new adapter from the network's
// parameters (an entry without "appId" is logged and left out), while the SDK is started once
// per process and only the newest adapter hears its events. The player's consent reaches the SDK
// before it starts, and every later answer follows it.

#include <memory>
#include <string>

#include "ads/IAdNetworkInitializer.h"

namespace kl {

class VungleInitializer : public IAdNetworkInitializer {
public:
    static constexpr const char* NETWORK_ID = "vungle";

    std::string NetworkID() const override { return NETWORK_ID; }
    std::shared_ptr<AdNetworkWrappers> Initialize(const AdsConfig::NetworkParametersMap* networkSpecificConfigs,
                                                  bool hasConsented) override;
    void OnConsentChanged(bool hasConsented) override;
};

}  // namespace kl
