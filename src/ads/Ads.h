#pragma once
// The ads module behind KLApp::Ads and the developer tools. Its initialisation asks for the
// adverts configuration; when it arrives (or does not), the module builds the four mediators,
// lets the network initialisers make their adapters, drops from the rewarded and interstitial
// location filters every network without an adapter, and sets each configured advert type's
// mediator up. A failure in any of these steps is logged and the others go on; the module reports
// itself initialised at the end of every such callback, and stays so after a reset.
//
// Shutdown (quit, reset) shuts every mediator down and lets them go: from then until the next
// configuration the properties are null. Main thread only.

#include <cstdint>
#include <memory>

#include "ads/AdMediatorFactory.h"
#include "ads/AdMediators.h"
#include "ads/AdsConfigProvider.h"
#include "ads/IDevAds.h"
#include "ads/KLAdNetworkFactory.h"
#include "frame/IKLAppComponent.h"

namespace kl {

class ISession;

class Ads final : public IKLAppComponent, public IDevAds, public std::enable_shared_from_this<Ads> {
public:
    // Throws ArgumentNullException naming "sessionManager", "mediatorFactory", "configProvider" or
    // "networkFactory". Make it with std::make_shared.
    Ads(std::shared_ptr<IAdsConfigProvider> configProvider, std::shared_ptr<IAdNetworkFactory> networkFactory,
        std::shared_ptr<IAdMediatorFactory> mediatorFactory, std::shared_ptr<ISession> sessionManager);

    void Initialize() override;
    void Shutdown() override;
    bool Initialized() const override { return initialized_; }

    std::shared_ptr<IRewardedAds> Rewarded() const override;
    std::shared_ptr<INativeAds> Native() const override;
    std::shared_ptr<IInterstitialAds> Interstitial() const override;
    std::shared_ptr<IBannerAds> Banner() const override;
    std::shared_ptr<IRewardedDevMediator> RewardedDevMediator() const override;

    // The configuration callback.
    void InitializeMediators(const std::shared_ptr<AdsConfig>& config);

private:
    std::shared_ptr<AdNetworkWrappers> InitializeNetworks(AdsConfig& config);
    static void TrimNetworksFromConfigs(AdsConfig& config, const AdNetworkWrappers& wrappers);
    void ShutDownMediators();

    std::shared_ptr<IAdsConfigProvider> configProvider_;
    std::shared_ptr<IAdNetworkFactory> networkFactory_;
    std::shared_ptr<IAdMediatorFactory> mediatorFactory_;
    std::shared_ptr<ISession> sessionManager_;
    AdMediators mediators_;
    bool initialized_ = false;
    // Changes at every start and shutdown: a configuration asked for by an earlier start is dropped.
    std::uint64_t generation_ = 0;
};

class KLAdsFactory {
public:
    // The module over the build's configuration source, the analytics hub and the build's network
    // initialisers. Null arguments count as the game giving no criteria.
    static std::shared_ptr<Ads> Create(std::shared_ptr<ISession> session, std::shared_ptr<const KLArguments> arguments,
                                       std::shared_ptr<IPrivacyPolicy> privacyPolicy);
};

}  // namespace kl
