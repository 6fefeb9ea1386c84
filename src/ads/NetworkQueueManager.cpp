/*
 * Holds the network order of each location between draws, and separately sorts the locations for
 * their first load. Init creates the generators, GetNewQueue draws from one and stores the result,
 * and GetCurrentQueue returns that result until the next draw. LocationQueueManager shares no
 * state with this.
 */
#include "ads/NetworkQueueManager.h"

#include <algorithm>

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"

namespace kl {

NetworkQueueManager::NetworkQueueManager(std::shared_ptr<INetworkQueueGeneratorFactory> networkQueueFactory)
    : networkQueueFactory_(Extensions::ThrowIfNull(std::move(networkQueueFactory), "queueFactory")) {}

void NetworkQueueManager::Init(const AdLocationsConfig& locationConfig) {
    for (const auto& [location, config] : locationConfig) {
        std::shared_ptr<INetworkQueueGenerator> generator = networkQueueFactory_->Create();
        // The generator is initialised before it is stored, so a location whose settings are
        // rejected gets no entry. Generators of an earlier Init are kept, and a location that is
        // already present throws.
        generator->Init(config.NetworkFilter());
        if (!generatorsByLocation_.emplace(location, std::move(generator)).second)
            throw ArgumentException("An item with the same key has already been added. Key: " + location.Name());
    }
}

std::vector<AdNetworkId> NetworkQueueManager::GetNewQueue(const AdLocation& location) {
    const auto* generator = generatorsByLocation_.Find(location);
    if (generator == nullptr)
        throw ArgumentException(Extensions::FormatInvariant("no QueueGenerator for location {0}", location.Name()));
    return queueByLocation_.Set(location, (*generator)->GetOrder());
}

// Returns a copy, so a later draw does not change an order the caller is still walking through.
std::vector<AdNetworkId> NetworkQueueManager::GetCurrentQueue(const AdLocation& location) {
    if (const auto* queue = queueByLocation_.Find(location)) return *queue;
    return GetNewQueue(location);
}

// Builds the list anew on each call. Locations X, Y, Z with priorities 2, 1, 2 come out as Y, X,
// Z.
void LocationQueueManager::Init(const AdLocationsConfig& config) {
    std::vector<std::pair<AdLocation, std::int32_t>> entries;
    for (const auto& [location, settings] : config) entries.emplace_back(location, settings.InitialLoadPriority());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    locationPriorityQueue_.clear();
    for (auto& entry : entries) locationPriorityQueue_.push_back(std::move(entry.first));
}

}  // namespace kl
