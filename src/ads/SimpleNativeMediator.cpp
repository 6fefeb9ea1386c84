/*
 * Connects native networks to the analytics and to an availability record, and answers each show
 * at once from the location's filter. Init registers the networks and subscribes to their events
 * before it asks for the first adverts, so answers to those requests are heard. ShowAd remembers
 * which network filled the view at a location, and ClearAd later goes to that network. Game
 * requests and availability events share ActualLocation, so both use the same key when a location
 * falls back to the default.
 */
#include "ads/SimpleNativeMediator.h"

#include <exception>

#include "ads/NativeAdObject.h"
#include "frame/Extensions.h"
#include "frame/KLAnalytics.h"
#include "frame/KLDebug.h"
#include "platform/engine/SafeCall.h"

namespace kl {

SimpleNativeMediator::SimpleNativeMediator(std::shared_ptr<IAdsAnalytics> adsAnalytics)
    : adsAnalytics_(Extensions::ThrowIfNull(std::move(adsAnalytics), "adsAnalytics")) {}

void SimpleNativeMediator::Init(const AdTypeMediationConfig& config,
                                const std::vector<std::shared_ptr<INativeNetwork>>& networks) {
    Extensions::Log(*this, "Register networks.");
    for (const auto& network : networks) {
        if (!network) continue;
        KLDebug::Log("Register: " + network->NetworkId().Id());
        // A refused insert means the id is taken. The second adapter is then not subscribed
        // either, so its events reach neither the analytics nor the availability record.
        if (!networksById_.emplace(network->NetworkId(), network).second) {
            Extensions::LogError(*this, "The network {0} is registered already; its second adapter is left out.",
                                 network->NetworkId().Id());
            continue;
        }
        Subscribe(network);
    }
    for (const auto& [location, locationConfig] : config.LocationsConfig()) {
        // Each configured location starts with a fresh filter, unlike a merge. The entry exists
        // even if none of its networks is known, and such a location no longer falls back to the
        // default.
        AdNetworkFilter& filter = networksConfigsByLocation_.Set(location, AdNetworkFilter());
        for (const auto& [id, values] : locationConfig.NetworkFilter()) {
            const std::shared_ptr<INativeNetwork>* network = networksById_.Find(id);
            if (network == nullptr) {
                Extensions::LogError(*this, "Non-existent network in placement filter: " + id.Id());
                continue;
            }
            // Entered before the request below, so a network that throws while preparing stays in
            // the filter and is still asked by ShowAd.
            filter.Set(id, values);
            try {
                (*network)->PrepareAd(location);
            } catch (...) {
                Extensions::LogError(*this, "The network {0} cannot prepare an advert at {1}: {2}", id.Id(), location.Name(),
                                     engine::ExceptionText(std::current_exception()));
            }
        }
    }
}

// The handlers capture this, so they must not outlive the mediator; subscriptions_ owns them and
// ShutDown, which the destructor also calls, releases them.
void SimpleNativeMediator::Subscribe(const std::shared_ptr<INativeNetwork>& network) {
    subscriptions_.emplace_back(
        network->AdAvailabilityChanged().Subscribe([this](INativeNetwork& sender, const AdAvailabilityChangedEventArgs& args) {
            Extensions::Log(*this, "Ad availability changed. Network: {0} Placement: {1} Available: {2}", sender.NetworkId().Id(),
                            args.Location().Name(), args.Available());
            // Recorded under the resolved location, the key HasAvailableAd reads: an event for an
            // unconfigured location counts towards the default. The record is updated before the
            // event is raised, so a listener that asks HasAvailableAd in its handler sees the new
            // state. The raised arguments keep the network's own location.
            availabilityMonitor_.SetAdAvailability(sender.NetworkId(), ActualLocation(args.Location()), args.Available());
            adAvailabilityChanged_.Raise(*this, args);
        }));
    subscriptions_.emplace_back(network->AdLoaded().Subscribe([this](INativeNetwork& sender, const NativeAdEventArgs& args) {
        Extensions::Log(*this, "Ad finished loading at location {0} for network {1}", args.Location().Name(),
                        sender.NetworkId().Id());
        adsAnalytics_->LogAdLoadCompleted(args.Location(), sender.NetworkId(), AD_TYPE, true, args.LoadTime(), args.RequestId(),
                                          BACKFILL_INDEX, false);
    }));
    subscriptions_.emplace_back(network->AdLoadFailed().Subscribe([this](INativeNetwork& sender, const NativeAdEventArgs& args) {
        Extensions::LogWarning(*this, "Native ad failed to load with error: {0}", args.Error().value_or(""));
        // The same report as a completed load, with the success flag false; the error text goes
        // only to the log.
        adsAnalytics_->LogAdLoadCompleted(args.Location(), sender.NetworkId(), AD_TYPE, false, args.LoadTime(), args.RequestId(),
                                          BACKFILL_INDEX, false);
    }));
    subscriptions_.emplace_back(network->AdImpression().Subscribe([this](INativeNetwork& sender, const NativeAdEventArgs& args) {
        // The event carries one location, which fills both the game and the actual location of the
        // report.
        adsAnalytics_->LogAdImpression(args.Location(), args.Location(), sender.NetworkId(), BACKFILL_INDEX,
                                       SESSION_LOCATION_ORDER, SESSION_ORDER, AD_TYPE, USER_ORDER, args.RequestId(),
                                       std::nullopt);
    }));
    subscriptions_.emplace_back(network->AdImpressionFailed().Subscribe([this](INativeNetwork&, const NativeAdEventArgs& args) {
        // A lost impression is logged under a newly generated id, not the event's request id.
        adsAnalytics_->LogAdLostImpression(args.Location(), args.Location(), AD_TYPE, KLAnalytics::GenerateUniqueString());
    }));
    subscriptions_.emplace_back(network->AdClicked().Subscribe([this](INativeNetwork& sender, const NativeAdEventArgs& args) {
        adsAnalytics_->LogAdImpressionClicked(args.Location(), args.Location(), BACKFILL_INDEX, AD_TYPE, sender.NetworkId(),
                                              args.RequestId());
    }));
}

std::vector<std::shared_ptr<INativeNetwork>> SimpleNativeMediator::GetNativeNetworkWrappers() const {
    std::vector<std::shared_ptr<INativeNetwork>> networks;
    for (const auto& [id, network] : networksById_) networks.push_back(network);
    return networks;
}

// Falls back to the default location for names Init has not seen, logging each such name once.
AdLocation SimpleNativeMediator::ActualLocation(const AdLocation& gameLocation) {
    if (networksConfigsByLocation_.Contains(gameLocation)) return gameLocation;
    if (reported_.insert(gameLocation).second)
        Extensions::Log(*this, "No ad network configured for location {0}. Using default instead.", gameLocation.Name());
    return AdLocation::Default();
}

bool SimpleNativeMediator::HasAvailableAd(const AdLocation& gameLocation) {
    return availabilityMonitor_.HasAvailableAd(ActualLocation(gameLocation));
}

// Asks the networks in turn with the same view; the parent transform is not used. With a filter of
// A, B, C where A returns null and B fills the view, A and B are asked to prepare again, C is not
// touched, and B is remembered for ClearAd.
engine::Ref<NativeAdObject> SimpleNativeMediator::ShowAd(const AdLocation& gameLocation, engine::Ref<NativeAdObject> adObject,
                                                         engine::Ref<engine::Transform>) {
    AdLocation actualLocation = ActualLocation(gameLocation);
    const AdNetworkFilter* filter = networksConfigsByLocation_.Find(actualLocation);
    // Reached when the location is unconfigured and the configuration has no default location
    // either.
    if (filter == nullptr) return nullptr;
    for (const auto& [id, values] : *filter) {
        // The lookup finds its network because Init puts only registered ids into a filter.
        const std::shared_ptr<INativeNetwork>& network = networksById_.At(id);
        engine::Ref<NativeAdObject> shown = network->ShowAd(actualLocation, adObject);
        // Comes before the result is checked, so the network that showed its advert also prepares
        // the next one.
        network->PrepareAd(actualLocation);
        if (shown) {
            showingNetworkByLocation_.Set(actualLocation, network);
            return shown;
        }
    }
    // No network filled the view; one remembered from an earlier show here stays, and ClearAd
    // still reaches it.
    return nullptr;
}

void SimpleNativeMediator::ClearAd(const AdLocation& location) {
    const AdLocation actualLocation = ActualLocation(location);
    // Does nothing where no show has succeeded. The entry is kept, so a repeated call reaches the
    // network again.
    if (const auto* network = showingNetworkByLocation_.Find(actualLocation)) (*network)->ClearAd(actualLocation);
}

}  // namespace kl
