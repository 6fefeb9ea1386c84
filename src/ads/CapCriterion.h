#pragma once
// At most Amount adverts within Period at a configured location. The shows counted are those the
// location served: its own, and for "defaultScreen" also those of every game location the
// configuration does not name (the history records shows under the game location). A refusal
// says when the oldest counted show leaves the period. A location without a cap passes.
//
// One object answers as a load criterion and as both kinds of show criterion; ask it through
// those interfaces.

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/IExpirableLoadAdCriterion.h"
#include "ads/IExpirableShowAdCriterion.h"
#include "ads/ILoadAdCriterion.h"
#include "ads/IShowAdCriterion.h"
#include "frame/NativeTimeService.h"

namespace kl {

namespace detail {
// The two show faces share one kind, the load face has its own.
class CapShowFace : public IShowAdCriterion, public IExpirableShowAdCriterion {
public:
    ShowCriterionType Type() const override { return type_; }

private:
    ShowCriterionType type_ = ShowCriterionType::Cap;
};
class CapLoadFace : public ILoadAdCriterion, public IExpirableLoadAdCriterion {
public:
    LoadCriterionType Type() const override { return LoadCriterionType::Cap; }
};
}  // namespace detail

class CapCriterion : public detail::CapShowFace, public detail::CapLoadFace {
public:
    using ParametersMap = OrderedMap<AdLocation, AdCapParameters>;

    // configuredLocations: every location the type's configuration names (the actual locations);
    // none counts only each location's own shows. Throws ArgumentNullException("timeService").
    CapCriterion(ParametersMap parametersByLocation, KLAdType adType, std::shared_ptr<ITimeService> timeService,
                 std::optional<std::vector<AdLocation>> configuredLocations = std::nullopt);

    bool CanLoadAd(const AdLocation& location, const IReadOnlyMediatorInfoState* mediatorInfoState) override;
    bool CanShowAd(const AdLocation& gameLocation, const AdLocation& actualLocation,
                   const IReadOnlyMediatorInfoState* mediatorInfoState) override;
    bool CanShowAd(const AdLocation& gameLocation, const AdLocation& actualLocation, std::optional<TimeSpan>& expirationTime,
                   const IReadOnlyMediatorInfoState* mediatorInfoState) override;
    std::optional<TimeSpan> LoadRefusalWait(const AdLocation& location,
                                            const IReadOnlyMediatorInfoState* mediatorInfoState) override;

    const ParametersMap& ParametersByLocation() const { return parametersByLocation_; }
    KLAdType AdType() const { return adType_; }
    const std::shared_ptr<ITimeService>& TimeService() const { return timeService_; }

private:
    // Passes, or fails with the wait until it may pass (none when it never will).
    bool CapTest(const AdLocation& location, const IReadOnlyMediatorInfoState* history, std::optional<TimeSpan>& wait);
    bool ServedBy(const AdLocation& recorded, const AdLocation& location) const;

    ParametersMap parametersByLocation_;
    KLAdType adType_;
    std::shared_ptr<ITimeService> timeService_;
    std::optional<std::unordered_set<AdLocation>> configuredLocations_;
    // Unconfigured locations already reported, so a retried load does not flood the log.
    std::unordered_set<AdLocation> reported_;
};

}  // namespace kl
