#pragma once
// Data of the advert events that networks and mediators raise: the location, and for an
// availability change whether an advert is now ready there.

#include <utility>

#include "ads/AdLocation.h"

namespace kl {

class AdEventArgs {
public:
    explicit AdEventArgs(AdLocation location) : location_(std::move(location)) {}
    const AdLocation& Location() const { return location_; }

private:
    AdLocation location_;
};

class AdAvailabilityChangedEventArgs : public AdEventArgs {
public:
    AdAvailabilityChangedEventArgs(AdLocation location, bool available)
        : AdEventArgs(std::move(location)), available_(available) {}
    bool Available() const { return available_; }

private:
    bool available_;
};

}  // namespace kl
