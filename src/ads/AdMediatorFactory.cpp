/*
 * Wires up the objects behind the mediators. Create settles which services to use, sizes the
 * shared advert history from the configuration, then assembles interstitial and rewarded, and
 * lastly native and banner. Interstitial and rewarded each go from loader to pre-load manager to
 * mediator, because each constructor takes the object made before it. The configuration is read
 * for the history size alone and is not handed to any mediator here.
 */
#include "ads/AdMediatorFactory.h"

#include <algorithm>

#include "ads/AdCriteriaFactory.h"
#include "ads/AdLoader.h"
#include "ads/AdNetworkAvailabilityMonitor.h"
#include "ads/InterstitialMediator.h"
#include "ads/MediatorInfoState.h"
#include "ads/NetworkQueueManager.h"
#include "ads/PreLoadManager.h"
#include "ads/RewardedMediator.h"
#include "ads/SimpleBannerAdNetworkMediator.h"
#include "ads/SimpleNativeMediator.h"
#include "data/KLObjectSerializer.h"
#include "frame/Extensions.h"
#include "frame/KLTimer.h"
#include "hub/KLArguments.h"

namespace kl {

namespace {

// Each call makes new queue managers and a new availability monitor, so a network ready with an
// interstitial does not count as ready for rewarded adverts. The queue factory, analytics, timers
// and history belong to the caller, which passes the same ones for both types.
template <class T>
std::shared_ptr<PreLoadManager<T>> CreatePreLoadManager(const std::shared_ptr<INetworkQueueGeneratorFactory>& queueFactory,
                                                        std::shared_ptr<IAdLoader<T>> loader,
                                                        const std::shared_ptr<IAdsAnalytics>& analytics,
                                                        const std::shared_ptr<ITimerFactory>& timerFactory,
                                                        const std::shared_ptr<IMediatorInfoState>& history) {
    auto networkQueueManager = std::make_shared<NetworkQueueManager>(queueFactory);
    auto locationQueueManager = std::make_shared<LocationQueueManager>();
    auto monitor = std::make_shared<AdNetworkAvailabilityMonitor>();
    return std::make_shared<PreLoadManager<T>>(locationQueueManager, std::move(loader), monitor, networkQueueManager, analytics,
                                               timerFactory, history);
}

}  // namespace

AdMediatorFactory::AdMediatorFactory(std::shared_ptr<const KLArguments> arguments, std::shared_ptr<IAdsAnalytics> adsAnalytics,
                                     Services services)
    : services_(std::move(services)) {
    arguments_ = Extensions::ThrowIfNull(std::move(arguments), "arguments");
    adsAnalytics_ = Extensions::ThrowIfNull(std::move(adsAnalytics), "adsAnalytics");
}

// The maximum starts from the default of 10, so caps of 4 and 25 give 25, while a lone cap of 4
// still gives 10. Locations without a cap are skipped, and a null configuration gives 10.
std::int32_t AdMediatorFactory::GetMaximumCapSize(const AdsConfig* config) {
    std::int32_t size = DEFAULT_INFO_MEDIATOR_AD_HISTORY_SIZE;
    if (config == nullptr) return size;
    for (const auto& [type, typeConfig] : config->MediationConfigs()) {
        for (const auto& [location, locationConfig] : typeConfig.LocationsConfig())
            if (locationConfig.Cap()) size = std::max(size, locationConfig.Cap()->Amount());
    }
    return size;
}

AdMediators AdMediatorFactory::Create(std::shared_ptr<ISession> session, const std::shared_ptr<AdsConfig>& config) {
    AdMediators mediators;
    auto bannerQueueFactory = std::make_shared<QueueGeneratorFactory>();
    std::shared_ptr<ITimeService> time = services_.timeService ? services_.timeService : NativeTimeService::Instance();
    std::shared_ptr<ITimerFactory> timers = services_.timerFactory ? services_.timerFactory : KLTimer::SharedInstance();
    std::shared_ptr<IKLObjectSerializer> store = services_.objectStore;
    // Aliasing an empty owner gives a non-null pointer that owns nothing, so dropping the last
    // copy never deletes the process-wide serializer.
    if (!store) store = std::shared_ptr<IKLObjectSerializer>(std::shared_ptr<void>(), &KLObjectSerializer::Instance());
    auto queueFactory = std::make_shared<QueueGeneratorFactory>();
    auto criteriaFactory = std::make_shared<AdCriteriaFactory>(arguments_, time);
    // Must exist before either pre-load manager: both of them and both of their mediators hold
    // this one instance.
    auto history = std::make_shared<MediatorInfoState>(GetMaximumCapSize(config.get()), time, store, session);

    auto interstitialLoader = std::make_shared<AdLoader<IInterstitialNetwork>>(timers, time);
    // The type argument is spelled out because T cannot be deduced from a pointer to AdLoader;
    // with T fixed, the pointer converts to IAdLoader.
    auto interstitialPreLoader =
        CreatePreLoadManager<IInterstitialNetwork>(queueFactory, interstitialLoader, adsAnalytics_, timers, history);
    mediators.Interstitial =
        std::make_shared<InterstitialMediator>(interstitialPreLoader, history, criteriaFactory, adsAnalytics_, timers);

    auto rewardedLoader = std::make_shared<AdLoader<IRewardedNetwork>>(timers, time);
    auto rewardedPreLoader = CreatePreLoadManager<IRewardedNetwork>(queueFactory, rewardedLoader, adsAnalytics_, timers, history);
    mediators.Rewarded = std::make_shared<RewardedMediator>(rewardedPreLoader, history, criteriaFactory, adsAnalytics_, timers);

    // Native and banner get no loader, pre-load manager or history.
    mediators.Native = std::make_shared<SimpleNativeMediator>(adsAnalytics_);
    mediators.Banner = std::make_shared<SimpleBannerAdNetworkMediator>(bannerQueueFactory, session, adsAnalytics_);
    return mediators;
}

}  // namespace kl
