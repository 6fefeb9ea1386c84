#pragma once
// The rewarded mediator as the ads module drives it.

#include <memory>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/INetwork.h"
#include "ads/IRewardedDevMediator.h"

namespace kl {

class IRewardedMediator : public IRewardedDevMediator {
public:
    // Starts pre-loading. Throws ArgumentException for two adapters with one id or an invalid
    // network entry.
    virtual void Init(const AdTypeMediationConfig& config, const std::vector<std::shared_ptr<IRewardedNetwork>>& adNetworks) = 0;
};

}  // namespace kl
