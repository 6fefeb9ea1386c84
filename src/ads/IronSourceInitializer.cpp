/*
 * Brings up the IronSource SDK and hands out its rewarded and interstitial adapters. Initialize
 * makes the receiver object if there is none, passes on the consent, and then builds the adapters
 * from the configured application key. The adapters sit in a function-local static, and a
 * non-empty rewarded list is the sign that the SDK was started. A call that finds no configuration
 * or key leaves that list empty, so a later call can still start the SDK.
 */
#include "ads/IronSourceInitializer.h"

#include "ads/InterstitialIronSourceWrapper.h"
#include "ads/RewardedIronSourceWrapper.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/ironsource/IronSource.h"

namespace kl {

using sdk::ironsource::IronSource;
using sdk::ironsource::IronSourceAdUnits;
using sdk::ironsource::IronSourceConfig;
using sdk::ironsource::IronSourceEvents;

namespace {

// The adapters live with the SDK, for the process: an application reset makes a new initialiser.
std::shared_ptr<AdNetworkWrappers>& NetworkWrappers() {
    // Handed out by reference so that the reset can put a fresh object in its place; a pointer
    // copied earlier keeps the old adapters.
    static std::shared_ptr<AdNetworkWrappers> wrappers = std::make_shared<AdNetworkWrappers>();
    return wrappers;
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_IRONSOURCE_ADAPTERS{"IronSourceInitializer",
                                                        [] { NetworkWrappers() = std::make_shared<AdNetworkWrappers>(); }};

}  // namespace

void IronSourceComponent::OnApplicationPause(bool paused) { IronSource::Agent().onApplicationPause(paused); }

std::shared_ptr<AdNetworkWrappers> IronSourceInitializer::Initialize(
    const AdsConfig::NetworkParametersMap* networkSpecificConfigs, bool hasConsented) {
    Extensions::Log(*this, "Initialize start");
    const std::shared_ptr<AdNetworkWrappers>& networkWrappers = NetworkWrappers();
    // One test covers both components, since they are added to the same object: where
    // IronSourceEvents is found, the one forwarding pauses was added too.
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
    if (!networkWrappers->RewardedWrappers().empty()) return networkWrappers;

    // A null map and a map without this network both end as a null pointer and take the same early
    // return.
    const AdNetworkParameters* parameters =
        networkSpecificConfigs ? networkSpecificConfigs->Find(AdNetworkId(NETWORK_ID)) : nullptr;
    if (parameters == nullptr) {
        Extensions::Log(*this, "No config for this network.");
        return networkWrappers;
    }
    Extensions::Log(*this, "Initializing supersonic");
    const KLJson* key = parameters->SpecificInfo().Find(CONFIG_APP_KEY);
    // A missing key, a JSON null and an empty string are refused alike. Any other JSON value
    // passes.
    if (key == nullptr || (key->is_string() && key->get<std::string>().empty()) || key->is_null()) {
        Extensions::LogError(*this, "No appKey defined for this network.");
        return networkWrappers;
    }
    // A key written without quotes is taken by its JSON text: the number 12345 becomes "12345".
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
    // Filling the rewarded list is what makes later calls return early, so it happens only after
    // init has returned. The casts select the interface under which each adapter is added.
    networkWrappers->Add(std::static_pointer_cast<IRewardedNetwork>(rewarded));
    networkWrappers->Add(std::static_pointer_cast<IInterstitialNetwork>(interstitial));
    if (BuildConfig::DebugBuild()) IronSource::Agent().validateIntegration();
    Extensions::Log(*this, "Initialize end");
    return networkWrappers;
}

void IronSourceInitializer::OnConsentChanged(bool hasConsented) {
    // Without the receiver object the answer is not forwarded; Initialize passes on the consent it
    // is given when it runs.
    if (engine::FindObjectOfType<IronSourceEvents>(true) != nullptr) IronSource::Agent().setConsent(hasConsented);
}

}  // namespace kl
