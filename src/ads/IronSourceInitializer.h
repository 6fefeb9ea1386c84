#pragma once
// IronSource enters the ads module here: the SDK's receiver object "IronSourceObject" is made
// once per process (kept across scene loads, also through an application reset) and the SDK is
// started once, by the first initialisation whose configuration has the network and its
// application key; from then on every initialisation, also one of an initialiser made after an
// application reset, hands back the same two adapters. The
// player's consent reaches the SDK before it starts, and every later answer follows it.

#include <memory>
#include <string>

#include "ads/IAdNetworkInitializer.h"
#include "platform/engine/Component.h"

namespace kl {

// Hands the application's pause and resume to the SDK.
class IronSourceComponent : public engine::Behaviour {
public:
    void OnApplicationPause(bool paused) override;
};

class IronSourceInitializer : public IAdNetworkInitializer {
public:
    static constexpr const char* NETWORK_ID = "supersonic";
    static constexpr const char* CONFIG_APP_KEY = "appKey";
    static constexpr const char* OBJECT_NAME = "IronSourceObject";

    std::string NetworkID() const override { return NETWORK_ID; }
    std::shared_ptr<AdNetworkWrappers> Initialize(const AdsConfig::NetworkParametersMap* networkSpecificConfigs,
                                                  bool hasConsented) override;
    void OnConsentChanged(bool hasConsented) override;
};

}  // namespace kl
