#pragma once
// The ads module's developer view (DevTools): the rewarded mediator as its developer form.

#include <memory>

#include "ads/IAds.h"

namespace kl {

class IRewardedDevMediator;

class IDevAds : public IAds {
public:
    // The same mediator as Rewarded().
    virtual std::shared_ptr<IRewardedDevMediator> RewardedDevMediator() const = 0;
};

}  // namespace kl
