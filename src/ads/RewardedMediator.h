#pragma once
// The rewarded adverts: the game asks for a request at a location; the mediator keeps one open
// request per configured location, tells the game through the request when an advert may be
// shown and when no longer, shows it through the network that loaded it and answers at the end
// whether the reward was earned. It re-examines an open request whenever the availability at its
// location changes and whenever a criterion's answer is due to change.
//
// A show belongs to itself: its network subscriptions, its reward flag and its answer are its
// own; a second show while one is under way is refused (answered false) before anything is
// touched. A show ends at its network's close: the reward is paid when the network reported it
// before the close or within REWARD_GRACE_SECONDS after it, and only once. A show whose network
// never closes ends after SHOW_WATCHDOG_SECONDS with the game answered. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ads/IAdsAnalytics.h"
#include "ads/IMediatorInfoState.h"
#include "ads/IRewardedCriteriaFactory.h"
#include "ads/IRewardedMediator.h"
#include "ads/PreLoadManager.h"
#include "ads/RewardedAdRequest.h"
#include "frame/ITimer.h"

namespace kl {

class RewardedMediator : public IRewardedMediator, public std::enable_shared_from_this<RewardedMediator> {
public:
    static constexpr KLAdType AD_TYPE = KLAdType::Rewarded;
    // The wait given to a criterion that fails with an exception.
    static constexpr double DEFAULT_RETRY_TIME = 5;
    static constexpr float REWARD_GRACE_SECONDS = 2;
    static constexpr float SHOW_WATCHDOG_SECONDS = 300;

    // Throws ArgumentNullException naming "timerFactory", "criteriaFactory", "preLoadManager",
    // "sharedMediatorInfoState" or "analytics". Make it with std::make_shared.
    RewardedMediator(std::shared_ptr<IPreLoadManager<IRewardedNetwork>> preLoadManager,
                     std::shared_ptr<IMediatorInfoState> sharedMediatorInfoState,
                     std::shared_ptr<IRewardedCriteriaFactory> criteriaFactory, std::shared_ptr<IAdsAnalytics> analytics,
                     std::shared_ptr<ITimerFactory> timerFactory);
    ~RewardedMediator() override;

    void Init(const AdTypeMediationConfig& config, const std::vector<std::shared_ptr<IRewardedNetwork>>& adNetworks) override;
    void Shutdown() override;
    std::optional<std::vector<std::shared_ptr<IRewardedNetwork>>> AdNetworks() const override;
    // Before Init (or after Shutdown) a fresh request that never becomes ready; its Cancel still
    // runs whenFinished.
    std::shared_ptr<IRewardedAdRequest> GetRewardedAdRequest(const AdLocation& gameLocation, ValidCallback whenValid,
                                                             std::function<void()> whenInvalidated,
                                                             std::function<void()> whenFinished) override;

private:
    struct Show {
        std::shared_ptr<IRewardedNetwork> network;
        std::function<void(bool)> callback;
        AdLocation gameLocation;
        AdLocation actualLocation;
        AdNetworkId networkId;
        std::int32_t backfillIndex = 0;
        std::string impressionId;
        std::vector<async::ScopedSubscription> subscriptions;
        std::shared_ptr<ITimer> graceTimer;
        std::shared_ptr<ITimer> watchdog;
        bool rewarded = false;
        bool closed = false;
        bool ended = false;
    };
    struct Evaluation {
        bool satisfied = true;
        ShowCriteriaResults results;
        std::optional<TimeSpan> expiry;
    };

    AdLocation ActualLocation(const AdLocation& gameLocation);
    void ProcessRequest(const std::shared_ptr<RewardedAdRequest>& request);
    Evaluation EvaluateCriteria(const AdLocation& gameLocation, const AdLocation& actualLocation);
    void SetCriteriaTimer(const std::shared_ptr<RewardedAdRequest>& request, std::optional<TimeSpan> expiry);
    void StopCriteriaTimer(const std::string& impressionId);
    void OnAvailabilityChanged(const AdAvailabilityChangedEventArgs& args);
    void OnShowRequested(RewardedAdRequest& request, const ShowAdRequestedEventArgs& args);
    void OnRewarded(const std::shared_ptr<Show>& show);
    void OnClosed(const std::shared_ptr<Show>& show);
    // The end of the advert: the game learns whether it earned the reward.
    void EndShow(std::shared_ptr<Show> show, bool rewarded);
    void FailShow(std::shared_ptr<Show> show, const std::exception_ptr& error);
    void ReleaseShow(std::shared_ptr<Show> show);
    void OnRequestFinished(const AdLocation& actualLocation, const std::string& impressionId);

    std::shared_ptr<IPreLoadManager<IRewardedNetwork>> preLoadManager_;
    std::shared_ptr<IMediatorInfoState> sharedMediatorInfoState_;
    std::shared_ptr<IRewardedCriteriaFactory> criteriaFactory_;
    std::shared_ptr<IAdsAnalytics> analytics_;
    std::shared_ptr<ITimerFactory> timerFactory_;
    std::optional<AdTypeMediationConfig> config_;
    std::vector<std::shared_ptr<IExpirableShowAdCriterion>> showAdCriteria_;
    OrderedMap<AdLocation, std::shared_ptr<RewardedAdRequest>> requestsByLocation_;
    std::unordered_map<std::string, std::shared_ptr<ITimer>> timerByRequestId_;
    std::unordered_map<std::string, async::ScopedSubscription> showSubscriptions_;
    std::optional<OrderedMap<AdNetworkId, std::shared_ptr<IRewardedNetwork>>> registeredNetworks_;
    bool initialized_ = false;
    async::ScopedSubscription preLoadAvailability_;
    std::shared_ptr<Show> currentShow_;
    std::unordered_set<AdLocation> reported_;
    std::unordered_set<const void*> failedCriteria_;
};

}  // namespace kl
