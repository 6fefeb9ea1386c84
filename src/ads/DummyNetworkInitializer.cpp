/*
 * Builds one adapter of each of three advert types, sets each up and returns them together, so the
 * caller receives adapters that are already initialised.
 */
#include "ads/DummyNetworkInitializer.h"

#include "ads/InterstitialDummyWrapper.h"
#include "ads/NativeDummyWrapper.h"
#include "ads/RewardedDummyWrapper.h"
#include "frame/Extensions.h"

namespace kl {

std::shared_ptr<AdNetworkWrappers> DummyNetworkInitializer::Initialize(const AdsConfig::NetworkParametersMap*, bool) {
    Extensions::Log(*this, "Initialize start");
    Extensions::Log(*this, "Initialize end");
    auto wrappers = std::make_shared<AdNetworkWrappers>();
    auto rewarded = std::make_shared<RewardedDummyWrapper>();
    auto native = std::make_shared<NativeDummyWrapper>();
    auto interstitial = std::make_shared<InterstitialDummyWrapper>();
    rewarded->Initialize();
    native->Init();
    interstitial->Initialize();
    // Each cast keeps the same object and its shared ownership; it only fixes the interface under
    // which the adapter is added.
    wrappers->Add(std::static_pointer_cast<IRewardedNetwork>(rewarded));
    wrappers->Add(std::static_pointer_cast<INativeNetwork>(native));
    wrappers->Add(std::static_pointer_cast<IInterstitialNetwork>(interstitial));
    return wrappers;
}

}  // namespace kl
