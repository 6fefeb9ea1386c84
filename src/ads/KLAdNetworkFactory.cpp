/*
 * Asks the initialisers one after another for their adapters and gathers these in a new
 * AdNetworkWrappers on each call. Consent reaches the initialisers in two ways: as an argument
 * read once per GetNetworks call, and through the subscription made in the constructor. An
 * initialiser can therefore hear of a change before it has been initialised.
 */
#include "ads/KLAdNetworkFactory.h"

#include <exception>

#include "engagement/IPrivacyPolicy.h"
#include "frame/Extensions.h"
#include "platform/engine/SafeCall.h"

namespace kl {

KLAdNetworkFactory::KLAdNetworkFactory(std::shared_ptr<IPrivacyPolicy> privacyPolicy,
                                       std::vector<std::shared_ptr<IAdNetworkInitializer>> networkInitializers,
                                       AdsConfigOrigin origin)
    : privacyPolicy_(std::move(privacyPolicy)), networkInitializers_(std::move(networkInitializers)), origin_(origin) {
    // Nulls are dropped once here, which lets both loops below call through the pointers without a
    // check.
    std::erase(networkInitializers_, nullptr);
    if (!privacyPolicy_) {
        Extensions::LogWarning(*this, "No privacy policy: the networks are told the player has not consented.");
        return;
    }
    consentChanged_ = privacyPolicy_->ConsentChanged().Subscribe([this](bool hasConsented) { OnConsentChanged(hasConsented); });
}

bool KLAdNetworkFactory::HasConsented() const { return privacyPolicy_ && privacyPolicy_->HasConsented(); }

void KLAdNetworkFactory::OnConsentChanged(bool hasConsented) {
    for (const auto& initializer : networkInitializers_) {
        engine::SafeCall("KLAdNetworkFactory", "a consent change", [&] { initializer->OnConsentChanged(hasConsented); });
    }
}

std::shared_ptr<AdNetworkWrappers> KLAdNetworkFactory::GetNetworks(
    const AdsConfig::NetworkParametersMap* networkSpecificConfigs) {
    auto wrappers = std::make_shared<AdNetworkWrappers>();
    // Guards the loop below, which dereferences the map. In the Dummy origin a null or empty map
    // is not stopped and reaches Initialize as it is.
    const bool hasSettings = networkSpecificConfigs != nullptr && !networkSpecificConfigs->IsEmpty();
    if (origin_ != AdsConfigOrigin::Dummy) {
        if (!hasSettings) {
            Extensions::Log(*this, "no networks specified");
            return wrappers;
        }
        for (const auto& [id, parameters] : *networkSpecificConfigs) Extensions::Log(*this, "required network: {0}", id.Id());
    }
    // Read now: the privacy module has loaded the stored answer by the time the networks start.
    const bool hasConsented = HasConsented();
    for (const auto& initializer : networkInitializers_) {
        // Fetched outside the try block so that the catch can name the network.
        const std::string networkId = initializer->NetworkID();
        Extensions::Log(*this, "Initialize Network: {0}", networkId);
        try {
            std::shared_ptr<AdNetworkWrappers> made = initializer->Initialize(networkSpecificConfigs, hasConsented);
            // Joined inside the try block, so an initialiser that throws adds nothing and the next
            // one still runs.
            wrappers->Concat(made.get());
        } catch (...) {
            Extensions::LogError(*this, "The network {0} could not be initialised: {1}", networkId,
                                 engine::ExceptionText(std::current_exception()));
        }
    }
    return wrappers;
}

}  // namespace kl
