/*
 * Starts and stops the adverts module and wires its parts together. Initialize asks the provider
 * for a configuration; the answer goes to InitializeMediators, which replaces the mediators, has
 * the network adapters made, trims the configuration in place and hands each mediator its own
 * section. The counter generation_ ties a request to the start that made it, so a late answer can
 * be recognised. Shutdown empties the module before it stops the old mediators, and the factory at
 * the end builds the collaborators.
 */
#include "ads/Ads.h"

#include <exception>
#include <unordered_set>

#include "ads/AdsAnalytics.h"
#include "ads/DummyNetworkInitializer.h"
#include "ads/FanInitializer.h"
#include "ads/IronSourceInitializer.h"
#include "ads/JsonFileProviderFactory.h"
#include "ads/VungleInitializer.h"
#include "engagement/ISession.h"
#include "frame/Extensions.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/KLDebug.h"
#include "hub/KLArguments.h"
#include "platform/engine/SafeCall.h"
#include "presentation/KLDebugUI.h"

namespace kl {

namespace {

// Works on the configuration in place, so whoever reads it afterwards sees the shorter filters.
// With adapters for A and B, a filter of A and C keeps only A; with no adapters every filter ends
// empty.
template <class Networks>
void Trim(AdTypeMediationConfig& typeConfig, const Networks& adapters) {
    std::unordered_set<AdNetworkId> created;
    for (const auto& adapter : adapters) created.insert(adapter->NetworkId());
    for (auto& [location, locationConfig] : typeConfig.LocationsConfig()) {
        for (const AdNetworkId& id : locationConfig.NetworkFilter().Keys())
            if (!created.contains(id)) locationConfig.NetworkFilter().Erase(id);
    }
}

// The initialisers of the build's networks, in the order they run.
std::vector<std::shared_ptr<IAdNetworkInitializer>> NetworkInitializers(AdsConfigOrigin origin) {
    // Dummy replaces the real networks altogether; every other origin, Remote included, gets the
    // three below.
    if (origin == AdsConfigOrigin::Dummy) return {std::make_shared<DummyNetworkInitializer>()};
    return {std::make_shared<FanInitializer>(), std::make_shared<IronSourceInitializer>(), std::make_shared<VungleInitializer>()};
}

}  // namespace

// The checks run in the order of the body, not of the parameters: with several nulls, the
// exception names sessionManager first and networkFactory last.
Ads::Ads(std::shared_ptr<IAdsConfigProvider> configProvider, std::shared_ptr<IAdNetworkFactory> networkFactory,
         std::shared_ptr<IAdMediatorFactory> mediatorFactory, std::shared_ptr<ISession> sessionManager) {
    sessionManager_ = Extensions::ThrowIfNull(std::move(sessionManager), "sessionManager");
    mediatorFactory_ = Extensions::ThrowIfNull(std::move(mediatorFactory), "mediatorFactory");
    configProvider_ = Extensions::ThrowIfNull(std::move(configProvider), "configProvider");
    networkFactory_ = Extensions::ThrowIfNull(std::move(networkFactory), "networkFactory");
}

void Ads::Initialize() {
    // The callback keeps the number of its own start. Initialize makes it 1, a Shutdown makes it
    // 2, and an answer still carrying 1 is then dropped. A second Initialize drops the first one's
    // answer in the same way.
    const std::uint64_t generation = ++generation_;
    // A weak pointer, so a pending request does not keep the module alive. It is empty when no
    // shared_ptr owns the module, and the callback would then do nothing.
    std::weak_ptr<Ads> weak = weak_from_this();
    try {
        configProvider_->GetConfigAsync([weak, generation](const std::shared_ptr<AdsConfig>& config) {
            auto self = weak.lock();
            if (!self) return;
            if (self->generation_ != generation) {
                Extensions::Log(*self, "An adverts configuration asked for before a shutdown arrived; it is not used.");
                return;
            }
            self->InitializeMediators(config);
        });
    } catch (...) {
        Extensions::LogError(*this, "The adverts configuration cannot be asked for: {0}",
                             engine::ExceptionText(std::current_exception()));
        // The module counts as initialised even though the request failed; the mediators stay as
        // they were.
        initialized_ = true;
    }
}

void Ads::Shutdown() {
    // Must change even when no mediators exist yet, or an answer still on its way would build them
    // after the shutdown.
    ++generation_;
    ShutDownMediators();
}

void Ads::ShutDownMediators() {
    // Emptied before the first mediator is stopped, so code that runs during a shutdown and asks
    // for a mediator gets null, and a nested call finds nothing left to stop.
    AdMediators old = std::exchange(mediators_, AdMediators{});
    if (old.Rewarded) engine::SafeCall("Ads", "the rewarded mediator's shutdown", [&] { old.Rewarded->Shutdown(); });
    if (old.Interstitial) engine::SafeCall("Ads", "the interstitial mediator's shutdown", [&] { old.Interstitial->Shutdown(); });
    if (old.Native) engine::SafeCall("Ads", "the native mediator's shutdown", [&] { old.Native->ShutDown(); });
    if (old.Banner) engine::SafeCall("Ads", "the banner mediator's shutdown", [&] { old.Banner->Shutdown(); });
}

void Ads::InitializeMediators(const std::shared_ptr<AdsConfig>& config) {
    KLDebug::Log("Creating mediators");
    // A later configuration replaces the mediators: the old ones must stop loading first.
    ShutDownMediators();
    try {
        mediators_ = mediatorFactory_->Create(sessionManager_, config);
    } catch (...) {
        Extensions::LogError(*this, "The mediators cannot be made: {0}", engine::ExceptionText(std::current_exception()));
        // With empty mediators the setUp calls below return early, while the networks are still
        // initialised.
        mediators_ = AdMediators{};
    }
    if (config) {
        std::shared_ptr<AdNetworkWrappers> adapters;
        try {
            adapters = InitializeNetworks(*config);
        } catch (...) {
            Extensions::LogError(*this, "The networks cannot be set up: {0}", engine::ExceptionText(std::current_exception()));
        }
        // After a failure the mediators are still set up, with empty adapter lists.
        if (!adapters) adapters = std::make_shared<AdNetworkWrappers>();
        // An advert type missing from the configuration keeps its mediator, but Init is not called
        // on it. The catch is inside, so one type's failure does not stop the next.
        auto setUp = [&](KLAdType type, const auto& mediator, const auto& networks) {
            AdTypeMediationConfig* typeConfig = config->MediationConfigs().Find(type);
            if (typeConfig == nullptr || !mediator) return;
            try {
                mediator->Init(*typeConfig, networks);
            } catch (...) {
                Extensions::LogError(*this, "The {0} mediator cannot be set up: {1}", ToString(type),
                                     engine::ExceptionText(std::current_exception()));
            }
        };
        setUp(KLAdType::Rewarded, mediators_.Rewarded, adapters->RewardedWrappers());
        setUp(KLAdType::Native, mediators_.Native, adapters->NativeWrappers());
        setUp(KLAdType::Interstitial, mediators_.Interstitial, adapters->InterstitialWrappers());
        setUp(KLAdType::Banner, mediators_.Banner, adapters->BannerWrappers());
    } else {
        Extensions::LogWarning(*this, "Failed to get ads config. Not enabling network mediators.");
    }
    initialized_ = true;
}

// The order matters: the filters can be trimmed only once the factory has told which adapters
// exist, and the caller passes the same configuration to the mediators afterwards.
std::shared_ptr<AdNetworkWrappers> Ads::InitializeNetworks(AdsConfig& config) {
    if (KLDebug::IsDebug()) KLDebugUI::SetAdsParsedConfig(config.ToString());
    std::shared_ptr<AdNetworkWrappers> adapters = networkFactory_->GetNetworks(&config.NetworkParameters());
    if (!adapters) adapters = std::make_shared<AdNetworkWrappers>();
    TrimNetworksFromConfigs(config, *adapters);
    return adapters;
}

void Ads::TrimNetworksFromConfigs(AdsConfig& config, const AdNetworkWrappers& wrappers) {
    if (auto* rewarded = config.MediationConfigs().Find(KLAdType::Rewarded)) Trim(*rewarded, wrappers.RewardedWrappers());
    if (auto* interstitial = config.MediationConfigs().Find(KLAdType::Interstitial))
        Trim(*interstitial, wrappers.InterstitialWrappers());
}

// These return whatever the module holds at that moment. A caller that keeps the pointer past a
// shutdown or a new configuration holds a mediator that has been shut down.
std::shared_ptr<IRewardedAds> Ads::Rewarded() const { return mediators_.Rewarded; }
std::shared_ptr<INativeAds> Ads::Native() const { return mediators_.Native; }
std::shared_ptr<IInterstitialAds> Ads::Interstitial() const { return mediators_.Interstitial; }
std::shared_ptr<IBannerAds> Ads::Banner() const { return mediators_.Banner; }
// The same object as Rewarded(), seen through the developer interface.
std::shared_ptr<IRewardedDevMediator> Ads::RewardedDevMediator() const { return mediators_.Rewarded; }

std::shared_ptr<Ads> KLAdsFactory::Create(std::shared_ptr<ISession> session, std::shared_ptr<const KLArguments> arguments,
                                          std::shared_ptr<IPrivacyPolicy> privacyPolicy) {
    if (!arguments) arguments = std::make_shared<KLArguments>();
    std::shared_ptr<IJsonFileProvider> fileProvider = JsonFileProviderFactory::Create();
    // One analytics object serves both the configuration provider and the mediator factory.
    auto adsAnalytics = std::make_shared<AdsAnalytics>(KLAnalyticsHub::Analytics());
    auto parser = std::make_shared<AdsConfigParser>(std::make_shared<JsonValidator>());
    auto configProvider = std::make_shared<AdsConfigProvider>(fileProvider, parser, adsAnalytics);
    // Without a build configuration the origin falls back to Remote, and so to the real networks.
    auto build = BuildConfig::TryGet();
    const AdsConfigOrigin origin = build ? build->AdsConfigOrigin() : AdsConfigOrigin::Remote;
    auto networkFactory = std::make_shared<KLAdNetworkFactory>(std::move(privacyPolicy), NetworkInitializers(origin), origin);
    auto mediatorFactory = std::make_shared<AdMediatorFactory>(std::move(arguments), adsAnalytics);
    // Made with make_shared because Initialize relies on weak_from_this. A null session is caught
    // here, by the constructor's check.
    return std::make_shared<Ads>(configProvider, networkFactory, mediatorFactory, std::move(session));
}

}  // namespace kl
