#pragma once
// Builds the rewarded mediator's criteria from its type's configuration. Each call makes new
// criterion objects; the lists belong to the caller.

#include <memory>
#include <vector>

#include "ads/IExpirableShowAdCriterion.h"
#include "ads/ILoadAdCriterion.h"

namespace kl {

class AdTypeMediationConfig;

class IRewardedCriteriaFactory {
public:
    virtual ~IRewardedCriteriaFactory() = default;
    virtual std::vector<std::shared_ptr<ILoadAdCriterion>> CreateLoadCriteria(const AdTypeMediationConfig& config) = 0;
    virtual std::vector<std::shared_ptr<IExpirableShowAdCriterion>> CreateShowCriteria(const AdTypeMediationConfig& config) = 0;
};

}  // namespace kl
