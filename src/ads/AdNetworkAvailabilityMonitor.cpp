/*
 * Keeps one set of network ids per location, where being in the set means holding an advert.
 * Reports add or remove an id and the queries look it up, all reaching the set through
 * EnsureLocation.
 */
#include "ads/AdNetworkAvailabilityMonitor.h"

#include "frame/Extensions.h"
#include "frame/KLDebug.h"

namespace kl {

// A location not seen before gets an empty set, even when only queried, so it answers false
// instead of failing. The reference points into the map, so edits through it are kept.
std::set<AdNetworkId>& AdNetworkAvailabilityMonitor::EnsureLocation(const AdLocation& location) {
    return Extensions::Ensure(availabilityByLocation_, location, [] { return std::set<AdNetworkId>(); });
}

bool AdNetworkAvailabilityMonitor::HasAvailableAd(const AdLocation& actualLocation, const AdNetworkId& networkId) {
    return EnsureLocation(actualLocation).contains(networkId);
}

bool AdNetworkAvailabilityMonitor::HasAvailableAd(const AdLocation& actualLocation) {
    return !EnsureLocation(actualLocation).empty();
}

void AdNetworkAvailabilityMonitor::SetAdAvailability(const AdNetworkId& networkId, const AdLocation& actualLocation,
                                                     bool available) {
    std::set<AdNetworkId>& networks = EnsureLocation(actualLocation);
    // A second report of the same state inserts or erases nothing, which leaves changed false.
    const bool changed = available ? networks.insert(networkId).second : networks.erase(networkId) > 0;
    // A network reports on every load and show: only changes are worth a line outside debug builds.
    if (!changed && !KLDebug::IsDebug()) return;
    if (available) {
        Extensions::Log(*this, "Network {0} available for placement {1}", networkId.Id(), actualLocation.Name());
    } else {
        Extensions::Log(*this, "Network {0} is not available for placement {1}", networkId.Id(), actualLocation.Name());
    }
}

}  // namespace kl
