#pragma once
// How an advertising network enters the ads module: its initialiser sets the network's SDK up
// and makes its adapters. The network factory runs every initialiser on the main thread while the
// module sets its mediators up, once per module initialisation (so again after a reset).

#include <memory>
#include <string>

#include "ads/AdNetworkWrappers.h"
#include "ads/AdsConfig.h"

namespace kl {

class IAdNetworkInitializer {
public:
    virtual ~IAdNetworkInitializer() = default;
    virtual std::string NetworkID() const = 0;
    // Logs "Initialize start" first. Looks its own network up in the map (none when the
    // configuration has no network settings); without an entry it makes no new adapter.
    // Otherwise it hands the consent to the SDK (where the SDK takes one) before the SDK starts,
    // and makes one adapter per advert type the entry has settings for. Null means no adapters.
    // hasConsented: the player's answer as the privacy module holds it now.
    virtual std::shared_ptr<AdNetworkWrappers> Initialize(const AdsConfig::NetworkParametersMap* networkSpecificConfigs,
                                                          bool hasConsented) = 0;
    // A later answer of the player; a network whose SDK takes consent passes it on.
    virtual void OnConsentChanged(bool hasConsented) { (void)hasConsented; }
};

}  // namespace kl
