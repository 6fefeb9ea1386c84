#pragma once
// The rewarded mediator's developer view (debug overlay): shut it down, list its adapters.

#include <memory>
#include <optional>
#include <vector>

#include "ads/IRewardedAds.h"

namespace kl {

class IRewardedNetwork;

class IRewardedDevMediator : public IRewardedAds {
public:
    virtual void Shutdown() = 0;
    // The adapters given to its set-up, in that order; none before it.
    virtual std::optional<std::vector<std::shared_ptr<IRewardedNetwork>>> AdNetworks() const = 0;
};

}  // namespace kl
