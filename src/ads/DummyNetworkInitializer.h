#pragma once
// The test builds' only network, "dummy": one rewarded, one native and one interstitial adapter
// that need no outside service. The configuration and the consent are not used.

#include <memory>
#include <string>

#include "ads/IAdNetworkInitializer.h"

namespace kl {

class DummyNetworkInitializer : public IAdNetworkInitializer {
public:
    std::string NetworkID() const override { return "dummy"; }
    std::shared_ptr<AdNetworkWrappers> Initialize(const AdsConfig::NetworkParametersMap* networkSpecificConfigs,
                                                  bool hasConsented) override;
};

}  // namespace kl
