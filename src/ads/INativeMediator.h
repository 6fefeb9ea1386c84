#pragma once
// The native mediator as the ads module drives it.

#include <memory>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/INativeAds.h"
#include "ads/INativeNetwork.h"

namespace kl {

class INativeMediator : public INativeAds {
public:
    virtual void Init(const AdTypeMediationConfig& config, const std::vector<std::shared_ptr<INativeNetwork>>& networks) = 0;
    // The registered networks, in registration order.
    virtual std::vector<std::shared_ptr<INativeNetwork>> GetNativeNetworkWrappers() const = 0;
    // Stops following the networks' events.
    virtual void ShutDown() = 0;
};

}  // namespace kl
