/*
 * Makes the native and rewarded adapters from the network's entry in the configuration and passes
 * the player's consent to the SDK's settings. Initialize looks up the entry, sets the consent,
 * then reads one placement map per advert type and wraps each map found in an adapter.
 * OnConsentChanged repeats only the consent step and leaves the adapters alone.
 */
#include "ads/FanInitializer.h"

#include "ads/LocationPlacementIdMap.h"
#include "ads/NativeFanWrapper.h"
#include "ads/RewardedFanWrapper.h"
#include "data/KLObjectSerializer.h"
#include "frame/Extensions.h"
#include "platform/sdk/audience_network/AudienceNetwork.h"

namespace kl {

std::shared_ptr<AdNetworkWrappers> FanInitializer::Initialize(const AdsConfig::NetworkParametersMap* networkSpecificConfigs,
                                                              bool hasConsented) {
    Extensions::Log(*this, "Initialize start");
    auto wrappers = std::make_shared<AdNetworkWrappers>();
    const AdNetworkParameters* parameters =
        networkSpecificConfigs ? networkSpecificConfigs->Find(AdNetworkId(NETWORK_ID)) : nullptr;
    // A null map and a map without this network both end here, with an empty set and not null, and
    // before the consent is passed on.
    if (parameters == nullptr) {
        Extensions::Log(*this, "No config for this network.");
        return wrappers;
    }
    Extensions::Log(*this, "Initializing facebookaudience");
    // Before any advert of this network loads.
    sdk::audience_network::AdSettings::SetAdvertiserTrackingEnabled(hasConsented);
    // Captures by reference, which holds only because it is called before Initialize returns. Null
    // tells the caller to skip this advert type; the other type is still tried.
    auto readMap = [&](KLAdType type) -> std::shared_ptr<const LocationPlacementIdMap> {
        std::shared_ptr<LocationPlacementIdMap::PlacementMap> map;
        if (!LocationPlacementIdMap::TryGetPlacementMapFromNetworkConfig(&parameters->SpecificInfo(), type,
                                                                         &KLObjectSerializer::Instance(), map)) {
            Extensions::Log(*this, "No network configurations for the network type: {0}", ToString(type));
            return nullptr;
        }
        return std::make_shared<const LocationPlacementIdMap>(std::move(map));
    };
    if (auto native = readMap(KLAdType::Native))
        wrappers->Add(std::static_pointer_cast<INativeNetwork>(std::make_shared<NativeFanWrapper>(NETWORK_ID, native)));
    if (auto rewarded = readMap(KLAdType::Rewarded))
        wrappers->Add(std::static_pointer_cast<IRewardedNetwork>(std::make_shared<RewardedFanWrapper>(NETWORK_ID, rewarded)));
    Extensions::Log(*this, "Initialize end");
    return wrappers;
}

void FanInitializer::OnConsentChanged(bool hasConsented) {
    // The setting is reached through a static call and needs no adapter, so this also works when
    // Initialize made none.
    sdk::audience_network::AdSettings::SetAdvertiserTrackingEnabled(hasConsented);
}

}  // namespace kl
