#pragma once
// Builds the interstitial mediator's criteria from its type's configuration. Each call makes new
// criterion objects; the lists belong to the caller.

#include <memory>
#include <vector>

#include "ads/ILoadAdCriterion.h"
#include "ads/IShowAdCriterion.h"

namespace kl {

class AdTypeMediationConfig;

class IInterstitialCriteriaFactory {
public:
    virtual ~IInterstitialCriteriaFactory() = default;
    virtual std::vector<std::shared_ptr<ILoadAdCriterion>> CreateLoadCriteria(const AdTypeMediationConfig& config) = 0;
    virtual std::vector<std::shared_ptr<IShowAdCriterion>> CreateShowCriteria(const AdTypeMediationConfig& config) = 0;
};

}  // namespace kl
