#include "ads/VungleInitializer.h"

#include <exception>

#include "ads/RewardedVungleWrapper.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/vungle/Vungle.h"

namespace kl {
namespace {

// The adapter that hears the SDK, for the process: an application reset makes a new initialiser.
std::weak_ptr<RewardedVungleWrapper>& Current() {
    static std::weak_ptr<RewardedVungleWrapper> current;
    return current;
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_VUNGLE_ADAPTER{"VungleInitializer", [] { Current().reset(); }};

}  // namespace

std::shared_ptr<AdNetworkWrappers> VungleInitializer::Initialize(const AdsConfig::NetworkParametersMap* networkSpecificConfigs,
                                                                 bool hasConsented) {
    Extensions::Log(*this, "Initialize start");
    auto wrappers = std::make_shared<AdNetworkWrappers>();
    const AdNetworkParameters* parameters =
        networkSpecificConfigs ? networkSpecificConfigs->Find(AdNetworkId(NETWORK_ID)) : nullptr;
    if (parameters == nullptr) {
        KLDebug::LogError("No configuration for Vungle Network.");
        return wrappers;
    }
    // The object exists once the SDK has been started in this process.
    const bool sdkStarted = engine::FindObjectOfType<VungleComponent>(true) != nullptr;
    auto adapter = std::make_shared<RewardedVungleWrapper>();
    try {
        adapter->Init(parameters->SpecificInfo(), hasConsented, !sdkStarted);
    } catch (...) {
        Extensions::LogError(*this, "Vungle is left out: {0}", engine::ExceptionText(std::current_exception()));
        return wrappers;
    }
    // The adapter of an earlier initialisation no longer answers the SDK's events.
    if (adapter->HasPlacementMap()) {
        if (auto previous = Current().lock()) previous->Detach();
        Current() = adapter;
    }
    wrappers->Add(std::static_pointer_cast<IRewardedNetwork>(adapter));
    Extensions::Log(*this, "Initialize end");
    return wrappers;
}

void VungleInitializer::OnConsentChanged(bool hasConsented) {
    // Only an SDK that has started takes consent.
    if (engine::FindObjectOfType<VungleComponent>(true) == nullptr) return;
    sdk::vungle::Vungle::updateConsentStatus(
        hasConsented ? sdk::vungle::Vungle::Consent::Accepted : sdk::vungle::Vungle::Consent::Denied,
        RewardedVungleWrapper::CONSENT_MESSAGE_VERSION);
}

}  // namespace kl
