#pragma once
// Runs the network initialisers and joins the adapters they make. The player's consent is read
// from the privacy module each time the networks are set up (it has loaded the stored answer by
// then), and every later answer is passed on to the initialisers. Main thread only.

#include <memory>
#include <vector>

#include "ads/AdNetworkWrappers.h"
#include "ads/AdsConfig.h"
#include "ads/IAdNetworkInitializer.h"
#include "frame/BuildConfig.h"
#include "platform/async/Event.h"

namespace kl {

class IPrivacyPolicy;

class IAdNetworkFactory {
public:
    virtual ~IAdNetworkFactory() = default;
    // Never null; a network whose initialiser fails is logged and left out.
    virtual std::shared_ptr<AdNetworkWrappers> GetNetworks(const AdsConfig::NetworkParametersMap* networkSpecificConfigs) = 0;
};

class KLAdNetworkFactory : public IAdNetworkFactory {
public:
    // networkInitializers: run in this order. A null privacy policy (no privacy module in the
    // build) tells every network that the player has not consented.
    KLAdNetworkFactory(std::shared_ptr<IPrivacyPolicy> privacyPolicy,
                       std::vector<std::shared_ptr<IAdNetworkInitializer>> networkInitializers, AdsConfigOrigin origin);

    // Without network settings (none, or an empty map) no initialiser runs, except in the Dummy
    // origin, whose test networks need none.
    std::shared_ptr<AdNetworkWrappers> GetNetworks(const AdsConfig::NetworkParametersMap* networkSpecificConfigs) override;

private:
    bool HasConsented() const;
    void OnConsentChanged(bool hasConsented);

    std::shared_ptr<IPrivacyPolicy> privacyPolicy_;
    std::vector<std::shared_ptr<IAdNetworkInitializer>> networkInitializers_;
    AdsConfigOrigin origin_;
    async::ScopedSubscription consentChanged_;
};

}  // namespace kl
