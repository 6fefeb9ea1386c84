#pragma once
// Builds the criteria of both mediators from their type's configuration and the game's optional
// criteria of KLArguments:
//   interstitial load: the game's, the cap;   interstitial show: the game's, time to first
//   advert, cut-off, the cap;   rewarded load: the game's, the cap;   rewarded show: the game's,
//   the cap (a time to first advert or a cut-off of the rewarded type is only logged as not
//   supported).
// A criterion is built only where the configuration has something for it to hold back.

#include <memory>
#include <optional>

#include "ads/CapCriterion.h"
#include "ads/IInterstitialCriteriaFactory.h"
#include "ads/IRewardedCriteriaFactory.h"
#include "frame/NativeTimeService.h"

namespace kl {

class KLArguments;

namespace detail {
// One operation name serves both factory interfaces; these faces tell the two apart.
class InterstitialCriteriaFactoryFace : public IInterstitialCriteriaFactory {
public:
    std::vector<std::shared_ptr<ILoadAdCriterion>> CreateLoadCriteria(const AdTypeMediationConfig& config) final {
        return CreateInterstitialLoadCriteria(config);
    }
    std::vector<std::shared_ptr<IShowAdCriterion>> CreateShowCriteria(const AdTypeMediationConfig& config) final {
        return CreateInterstitialShowCriteria(config);
    }
    virtual std::vector<std::shared_ptr<ILoadAdCriterion>> CreateInterstitialLoadCriteria(
        const AdTypeMediationConfig& config) = 0;
    virtual std::vector<std::shared_ptr<IShowAdCriterion>> CreateInterstitialShowCriteria(
        const AdTypeMediationConfig& config) = 0;
};
class RewardedCriteriaFactoryFace : public IRewardedCriteriaFactory {
public:
    std::vector<std::shared_ptr<ILoadAdCriterion>> CreateLoadCriteria(const AdTypeMediationConfig& config) final {
        return CreateRewardedLoadCriteria(config);
    }
    std::vector<std::shared_ptr<IExpirableShowAdCriterion>> CreateShowCriteria(const AdTypeMediationConfig& config) final {
        return CreateRewardedShowCriteria(config);
    }
    virtual std::vector<std::shared_ptr<ILoadAdCriterion>> CreateRewardedLoadCriteria(const AdTypeMediationConfig& config) = 0;
    virtual std::vector<std::shared_ptr<IExpirableShowAdCriterion>> CreateRewardedShowCriteria(
        const AdTypeMediationConfig& config) = 0;
};
}  // namespace detail

class AdCriteriaFactory : public detail::InterstitialCriteriaFactoryFace, public detail::RewardedCriteriaFactoryFace {
public:
    static constexpr const char* GAME_CRITERIA_ONLY = "Every game-made criterion should be of GameCriteria type.";

    // Throws ArgumentNullException naming "timeService" or "arguments", and ArgumentException
    // (GAME_CRITERIA_ONLY) when a criterion of the arguments is not of the GameCriteria kind.
    AdCriteriaFactory(std::shared_ptr<const KLArguments> arguments, std::shared_ptr<ITimeService> timeService);

    std::vector<std::shared_ptr<ILoadAdCriterion>> CreateInterstitialLoadCriteria(const AdTypeMediationConfig& config) override;
    std::vector<std::shared_ptr<IShowAdCriterion>> CreateInterstitialShowCriteria(const AdTypeMediationConfig& config) override;
    std::vector<std::shared_ptr<ILoadAdCriterion>> CreateRewardedLoadCriteria(const AdTypeMediationConfig& config) override;
    std::vector<std::shared_ptr<IExpirableShowAdCriterion>> CreateRewardedShowCriteria(
        const AdTypeMediationConfig& config) override;

private:
    std::shared_ptr<CapCriterion> CapOf(const AdTypeMediationConfig& config, KLAdType type) const;

    std::shared_ptr<const KLArguments> arguments_;
    std::shared_ptr<ITimeService> timeService_;
};

}  // namespace kl
