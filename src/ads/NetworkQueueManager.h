#pragma once
// The network orders of one advert type's locations: one generator per location, and the order
// last drawn for each (its current queue), which the pre-loader walks to find a network with an
// advert. Main thread only.

#include <memory>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/NetworkQueueGenerator.h"

namespace kl {

class INetworkQueueManager {
public:
    virtual ~INetworkQueueManager() = default;
    // One generator per location, in configuration order; an invalid network entry throws at once
    // (the locations before it keep their generators).
    virtual void Init(const AdLocationsConfig& locationConfig) = 0;
    // A fresh draw, which becomes the location's current queue. Throws ArgumentException for a
    // location without a generator.
    virtual std::vector<AdNetworkId> GetNewQueue(const AdLocation& location) = 0;
    // The last draw; the first call for a location draws.
    virtual std::vector<AdNetworkId> GetCurrentQueue(const AdLocation& location) = 0;
};

class NetworkQueueManager : public INetworkQueueManager {
public:
    // Throws ArgumentNullException("queueFactory").
    explicit NetworkQueueManager(std::shared_ptr<INetworkQueueGeneratorFactory> networkQueueFactory);

    void Init(const AdLocationsConfig& locationConfig) override;
    std::vector<AdNetworkId> GetNewQueue(const AdLocation& location) override;
    std::vector<AdNetworkId> GetCurrentQueue(const AdLocation& location) override;

private:
    std::shared_ptr<INetworkQueueGeneratorFactory> networkQueueFactory_;
    OrderedMap<AdLocation, std::shared_ptr<INetworkQueueGenerator>> generatorsByLocation_;
    OrderedMap<AdLocation, std::vector<AdNetworkId>> queueByLocation_;
};

class ILocationQueueManager {
public:
    virtual ~ILocationQueueManager() = default;
    virtual void Init(const AdLocationsConfig& config) = 0;
    // The locations by initial load priority, lower first, configuration order for ties.
    virtual const std::vector<AdLocation>& GetLocationPriority() const = 0;
};

class LocationQueueManager : public ILocationQueueManager {
public:
    void Init(const AdLocationsConfig& config) override;
    const std::vector<AdLocation>& GetLocationPriority() const override { return locationPriorityQueue_; }

private:
    std::vector<AdLocation> locationPriorityQueue_;
};

}  // namespace kl
