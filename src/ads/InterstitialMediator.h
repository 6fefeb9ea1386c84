#pragma once
// Decides, when the game asks, whether an interstitial is shown, and runs the show: maps the game
// location to a configured one, asks the show criteria and the pre-loader, shows through the
// network that holds the advert, records the show in the history, reports it and calls the game
// back exactly once. One show at a time: a request while one is under way is a lost impression.
// A show whose network never settles ends after SHOW_WATCHDOG_SECONDS. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ads/IAdsAnalytics.h"
#include "ads/IInterstitialCriteriaFactory.h"
#include "ads/IInterstitialMediator.h"
#include "ads/IMediatorInfoState.h"
#include "frame/ITimer.h"

namespace kl {

class InterstitialMediator : public IInterstitialMediator, public std::enable_shared_from_this<InterstitialMediator> {
public:
    static constexpr KLAdType AD_TYPE = KLAdType::Interstitial;
    static constexpr float SHOW_WATCHDOG_SECONDS = 300;

    // Throws ArgumentNullException naming "criteriaFactory", "loadManager",
    // "sharedMediatorInfoState", "analytics" or "timerFactory". Make it with std::make_shared.
    InterstitialMediator(std::shared_ptr<IPreLoadManager<IInterstitialNetwork>> preLoadManager,
                         std::shared_ptr<IMediatorInfoState> sharedMediatorInfoState,
                         std::shared_ptr<IInterstitialCriteriaFactory> criteriaFactory, std::shared_ptr<IAdsAnalytics> analytics,
                         std::shared_ptr<ITimerFactory> timerFactory);
    ~InterstitialMediator() override;

    void Init(const AdTypeMediationConfig& config, const std::vector<std::shared_ptr<IInterstitialNetwork>>& adNetworks) override;
    bool HasAvailableAd(const AdLocation& actualLocation) override;
    void Shutdown() override;
    AvailabilityChangedEvent& AdAvailabilityChanged() override { return adAvailabilityChanged_; }
    void ShowAd(const AdLocation& location, std::function<void()> whenClosed) override;

private:
    struct Show {
        std::function<void()> whenClosed;
        AdLocation gameLocation;
        AdLocation actualLocation;
        std::shared_ptr<IInterstitialNetwork> network;
        int place = 0;
        std::string impressionId;
        async::ScopedSubscription click;
        std::shared_ptr<ITimer> watchdog;
        bool failed = false;
        bool ended = false;
    };

    AdLocation ActualLocation(const AdLocation& gameLocation);
    bool EvaluateCriteria(const AdLocation& gameLocation, const AdLocation& actualLocation, ShowCriteriaResults& results);
    void StartShow(const std::shared_ptr<Show>& show, const std::optional<std::string>& loadRequestId);
    void OnShown(const std::shared_ptr<Show>& show);
    void HandleError(const std::shared_ptr<Show>& show, const std::exception_ptr& error);
    // Once per show, however it ends.
    void EndShow(std::shared_ptr<Show> show);

    std::shared_ptr<IPreLoadManager<IInterstitialNetwork>> preLoadManager_;
    std::shared_ptr<IMediatorInfoState> sharedMediatorInfoState_;
    std::shared_ptr<IInterstitialCriteriaFactory> criteriaFactory_;
    std::shared_ptr<IAdsAnalytics> analytics_;
    std::shared_ptr<ITimerFactory> timerFactory_;
    std::vector<std::shared_ptr<IShowAdCriterion>> showAdCriteria_;
    std::optional<AdTypeMediationConfig> config_;
    bool initialized_ = false;
    AvailabilityChangedEvent adAvailabilityChanged_;
    async::ScopedSubscription preLoadAvailability_;
    std::shared_ptr<Show> currentShow_;
    // Unconfigured game locations already reported.
    std::unordered_set<AdLocation> reported_;
    std::unordered_set<const void*> failedCriteria_;
};

}  // namespace kl
