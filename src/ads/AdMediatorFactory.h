#pragma once
// Builds the four mediators and what they share: the advert history (one for interstitial and
// rewarded adverts), the criteria factory, and per pre-loaded type its loader, pre-loader, queue
// managers and availability monitor.

#include <cstdint>
#include <memory>

#include "ads/AdMediators.h"
#include "ads/AdsConfig.h"
#include "ads/IAdsAnalytics.h"
#include "data/IKLObjectSerializer.h"
#include "engagement/ISession.h"
#include "frame/ITimer.h"
#include "frame/NativeTimeService.h"

namespace kl {

class KLArguments;

class IAdMediatorFactory {
public:
    virtual ~IAdMediatorFactory() = default;
    // config may be null: the mediators are built all the same (and left uninitialised).
    virtual AdMediators Create(std::shared_ptr<ISession> session, const std::shared_ptr<AdsConfig>& config) = 0;
};

class AdMediatorFactory : public IAdMediatorFactory {
public:
    static constexpr std::int32_t DEFAULT_INFO_MEDIATOR_AD_HISTORY_SIZE = 10;

    // What the mediators run on; an unset one is the process's own (the engine clock, KLTimer,
    // the framework's object store).
    struct Services {
        std::shared_ptr<ITimeService> timeService;
        std::shared_ptr<ITimerFactory> timerFactory;
        std::shared_ptr<IKLObjectSerializer> objectStore;
    };

    // Throws ArgumentNullException naming "arguments" or "adsAnalytics".
    AdMediatorFactory(std::shared_ptr<const KLArguments> arguments, std::shared_ptr<IAdsAnalytics> adsAnalytics,
                      Services services = {});

    // Throws when the game's criteria are of the wrong kind or the history cannot be made.
    AdMediators Create(std::shared_ptr<ISession> session, const std::shared_ptr<AdsConfig>& config) override;

    // The largest cap amount of any location when it is above the default, else the default.
    static std::int32_t GetMaximumCapSize(const AdsConfig* config);

private:
    std::shared_ptr<const KLArguments> arguments_;
    std::shared_ptr<IAdsAnalytics> adsAnalytics_;
    Services services_;
};

}  // namespace kl
