#pragma once
// Which networks hold a loaded advert for each actual location at this moment, as their
// availability events told. Nothing is stored: after a restart no location has one. Main thread.

#include <set>

#include "ads/AdLocation.h"
#include "ads/AdNetworkId.h"
#include "ads/OrderedMap.h"

namespace kl {

class IAdNetworkAvailabilityMonitor {
public:
    virtual ~IAdNetworkAvailabilityMonitor() = default;
    virtual bool HasAvailableAd(const AdLocation& actualLocation, const AdNetworkId& networkId) = 0;
    // Some network holds one.
    virtual bool HasAvailableAd(const AdLocation& actualLocation) = 0;
    virtual void SetAdAvailability(const AdNetworkId& networkId, const AdLocation& actualLocation, bool available) = 0;
};

class AdNetworkAvailabilityMonitor : public IAdNetworkAvailabilityMonitor {
public:
    bool HasAvailableAd(const AdLocation& actualLocation, const AdNetworkId& networkId) override;
    bool HasAvailableAd(const AdLocation& actualLocation) override;
    // Logged at every call in debug builds; otherwise only when the state changes.
    void SetAdAvailability(const AdNetworkId& networkId, const AdLocation& actualLocation, bool available) override;

private:
    std::set<AdNetworkId>& EnsureLocation(const AdLocation& location);

    OrderedMap<AdLocation, std::set<AdNetworkId>> availabilityByLocation_;
};

}  // namespace kl
