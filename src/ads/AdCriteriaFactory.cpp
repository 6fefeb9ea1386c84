/*
 * Assembles the lists of criteria that decide on loading and showing interstitial and rewarded
 * adverts. The constructor checks the game's own criteria once; each Create method then puts the
 * game's criterion first and appends those built from the configuration. The helpers return null
 * when the configuration sets nothing for their rule, and only non-null results are appended.
 * Configuration criteria are new objects on every call, while the game's are shared between calls.
 */
#include "ads/AdCriteriaFactory.h"

#include "ads/AdTimeSpans.h"
#include "ads/CutOffCriterion.h"
#include "ads/TimeToFirstAdCriterion.h"
#include "frame/Extensions.h"
#include "hub/KLArguments.h"

namespace kl {

namespace {

// Takes the enum from the criterion's own Type(), so one template serves criteria with different
// enums. Type() must return by value, since a reference type cannot stand before "::". A null
// criterion passes, being optional.
template <class Criterion>
void RequireGameKind(const std::shared_ptr<Criterion>& criterion) {
    if (criterion && criterion->Type() != decltype(criterion->Type())::GameCriteria)
        throw ArgumentException(AdCriteriaFactory::GAME_CRITERIA_ONLY);
}

// Rule T: only a type with a time to first advert.
std::shared_ptr<TimeToFirstAdCriterion> TimeToFirstAdOf(const AdTypeMediationConfig& config) {
    if (config.TimeToFirstAd() == TimeSpan(0)) return nullptr;
    return std::make_shared<TimeToFirstAdCriterion>(TotalMilliseconds(config.TimeToFirstAd()));
}

// Rule K: only locations with a cut-off.
std::shared_ptr<CutOffCriterion> CutOffOf(const AdTypeMediationConfig& config) {
    CutOffCriterion::MillisecondsMap entries;
    for (const auto& [location, settings] : config.LocationsConfig()) {
        // Zero and negative values mean no cut-off for the location.
        if (settings.CutOffInSeconds() <= 0) continue;
        // A tick is 100 ns, so 10'000 make a millisecond: 30 seconds are 300'000'000 ticks and are
        // stored as 30'000.
        entries.Set(location, SecondsToTimeSpan(settings.CutOffInSeconds()).count() / 10'000);
    }
    if (entries.IsEmpty()) return nullptr;
    // Both advert types are passed, although the criterion is added only to the interstitial show
    // list.
    return std::make_shared<CutOffCriterion>(std::move(entries),
                                             std::vector<KLAdType>{KLAdType::Interstitial, KLAdType::Rewarded});
}

}  // namespace

AdCriteriaFactory::AdCriteriaFactory(std::shared_ptr<const KLArguments> arguments, std::shared_ptr<ITimeService> timeService) {
    // Checked first, so with both arguments null the exception names "timeService". Both checks
    // must precede RequireGameKind, which reads through arguments_.
    timeService_ = Extensions::ThrowIfNull(std::move(timeService), "timeService");
    arguments_ = Extensions::ThrowIfNull(std::move(arguments), "arguments");
    RequireGameKind(arguments_->InterstitialLoadAdCriterion);
    RequireGameKind(arguments_->InterstitialShowAdCriterion);
    RequireGameKind(arguments_->RewardedLoadAdCriterion);
    RequireGameKind(arguments_->RewardedShowAdCriterion);
}

std::shared_ptr<CapCriterion> AdCriteriaFactory::CapOf(const AdTypeMediationConfig& config, KLAdType type) const {
    CapCriterion::ParametersMap entries;
    for (const auto& [location, settings] : config.LocationsConfig())
        if (settings.Cap()) entries.Set(location, *settings.Cap());
    if (entries.IsEmpty()) return nullptr;
    // Receives the keys of all configured locations, not only the capped ones: with two locations
    // and one cap, entries holds one and the key list two.
    return std::make_shared<CapCriterion>(std::move(entries), type, timeService_, config.LocationsConfig().Keys());
}

std::vector<std::shared_ptr<ILoadAdCriterion>> AdCriteriaFactory::CreateInterstitialLoadCriteria(
    const AdTypeMediationConfig& config) {
    std::vector<std::shared_ptr<ILoadAdCriterion>> criteria;
    if (arguments_->InterstitialLoadAdCriterion) criteria.push_back(arguments_->InterstitialLoadAdCriterion);
    // This cap is a separate object from the one in the show list, as CapOf builds a new one each
    // time.
    if (auto cap = CapOf(config, KLAdType::Interstitial)) criteria.push_back(cap);
    return criteria;
}

std::vector<std::shared_ptr<IShowAdCriterion>> AdCriteriaFactory::CreateInterstitialShowCriteria(
    const AdTypeMediationConfig& config) {
    std::vector<std::shared_ptr<IShowAdCriterion>> criteria;
    if (arguments_->InterstitialShowAdCriterion) criteria.push_back(arguments_->InterstitialShowAdCriterion);
    if (auto time = TimeToFirstAdOf(config)) criteria.push_back(time);
    if (auto cutOff = CutOffOf(config)) criteria.push_back(cutOff);
    if (auto cap = CapOf(config, KLAdType::Interstitial)) criteria.push_back(cap);
    return criteria;
}

std::vector<std::shared_ptr<ILoadAdCriterion>> AdCriteriaFactory::CreateRewardedLoadCriteria(
    const AdTypeMediationConfig& config) {
    std::vector<std::shared_ptr<ILoadAdCriterion>> criteria;
    if (arguments_->RewardedLoadAdCriterion) criteria.push_back(arguments_->RewardedLoadAdCriterion);
    if (auto cap = CapOf(config, KLAdType::Rewarded)) criteria.push_back(cap);
    return criteria;
}

std::vector<std::shared_ptr<IExpirableShowAdCriterion>> AdCriteriaFactory::CreateRewardedShowCriteria(
    const AdTypeMediationConfig& config) {
    std::vector<std::shared_ptr<IExpirableShowAdCriterion>> criteria;
    if (arguments_->RewardedShowAdCriterion) criteria.push_back(arguments_->RewardedShowAdCriterion);
    // The helper's result serves only as a test and is dropped at once. The error is logged on
    // each call with such a configuration, and the list is still returned with the remaining
    // criteria.
    if (TimeToFirstAdOf(config)) Extensions::LogError(*this, "TimeToFirstAd not supported for Rewarded");
    if (CutOffOf(config)) Extensions::LogError(*this, "CutOff not supported for Rewarded");
    if (auto cap = CapOf(config, KLAdType::Rewarded)) criteria.push_back(cap);
    return criteria;
}

}  // namespace kl
