#include "ads/IronSourceInitializer.h"

#include "ads/InterstitialIronSourceWrapper.h"
#include "ads/RewardedIronSourceWrapper.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/ironsource/IronSource.h"

namespace kl {

using sdk::ironsource::IronSource;
using sdk::ironsource::IronSourceAdUnits;
using sdk::ironsource::IronSourceConfig;
using sdk::ironsource::IronSourceEvents;

void IronSourceComponent::OnApplicationPause(bool paused) { IronSource::Agent().onApplicationPause(paused); }

std::shared_ptr<AdNetworkWrappers> IronSourceInitializer::Initialize(
    const AdsConfig::NetworkParametersMap* networkSpecificConfigs, bool hasConsented) {
    Extensions::Log(*this, "Initialize start");
    if (engine::FindObjectOfType<IronSourceEvents>(true) == nullptr) {
        engine::GameObject* object = engine::GameObject::Create(OBJECT_NAME);
        object->AddComponent<IronSourceEvents>();
        IronSourceConfig::Instance().setClientSideCallbacks(true);
        object->AddComponent<IronSourceComponent>();
        engine::DontDestroyOnLoad(object);
    }
    // The answer of now, before the SDK starts; later answers come through OnConsentChanged.
    IronSource::Agent().setConsent(hasConsented);
    // Started earlier in this process: the same adapters, with their state.
    if (!networkWrappers_->RewardedWrappers().empty()) return networkWrappers_;

    const AdNetworkParameters* parameters =
        networkSpecificConfigs ? networkSpecificConfigs->Find(AdNetworkId(NETWORK_ID)) : nullptr;
    if (parameters == nullptr) {
        Extensions::Log(*this, "No config for this network.");
        return networkWrappers_;
    }
    Extensions::Log(*this, "Initializing supersonic");
    const KLJson* key = parameters->SpecificInfo().Find(CONFIG_APP_KEY);
    if (key == nullptr || (key->is_string() && key->get<std::string>().empty()) || key->is_null()) {
        Extensions::LogError(*this, "No appKey defined for this network.");
        return networkWrappers_;
    }
    const std::string appKey = key->is_string() ? key->get<std::string>() : key->dump();
    auto rewarded = std::make_shared<RewardedIronSourceWrapper>(appKey);
    auto interstitial = std::make_shared<InterstitialIronSourceWrapper>(appKey);
    IronSource::Agent().init(appKey, {IronSourceAdUnits::REWARDED_VIDEO, IronSourceAdUnits::INTERSTITIAL});
    // The key stays out of release builds' logs.
    if (BuildConfig::DebugBuild()) {
        Extensions::Log(*this, "Initializing IronSource Rewarded Videos with appKey {0}", appKey);
    } else {
        Extensions::Log(*this, "Initializing IronSource Rewarded Videos");
    }
    networkWrappers_->Add(std::static_pointer_cast<IRewardedNetwork>(rewarded));
    networkWrappers_->Add(std::static_pointer_cast<IInterstitialNetwork>(interstitial));
    if (BuildConfig::DebugBuild()) IronSource::Agent().validateIntegration();
    Extensions::Log(*this, "Initialize end");
    return networkWrappers_;
}

void IronSourceInitializer::OnConsentChanged(bool hasConsented) {
    if (engine::FindObjectOfType<IronSourceEvents>(true) != nullptr) IronSource::Agent().setConsent(hasConsented);
}

}  // namespace kl
