#pragma once
// The adapter of one advertising network for interstitial or rewarded adverts, as the mediation
// calls it. Operations answer with promises: resolved means done (loaded, or shown and closed),
// rejected means this network failed and the next one is tried; an operation may also throw at
// once, which callers treat as a rejection. Events are raised on the main thread with the adapter
// itself as sender. Main thread only.

#include <unordered_set>

#include "ads/AdEventArgs.h"
#include "ads/AdLocation.h"
#include "ads/AdNetworkId.h"
#include "platform/async/Event.h"
#include "platform/async/Promise.h"

namespace kl {

class INetwork {
public:
    using AvailabilityEvent = async::Event<INetwork&, const AdAvailabilityChangedEventArgs&>;
    using PlainEvent = async::Event<INetwork&>;
    using LocationEvent = async::Event<INetwork&, const AdEventArgs&>;

    virtual ~INetwork() = default;
    // Fixed; unique among the adapters of one advert type.
    virtual const AdNetworkId& NetworkId() const = 0;
    // Resolved once an advert for the location can be shown; an adapter that already holds one
    // resolves at once and raises AdAvailabilityChanged(location, true).
    virtual async::Promise<void> PrepareAd(const AdLocation& location) = 0;
    // Raises AdAvailabilityChanged(location, false) before the show; resolved when the advert
    // has been closed, rejected when it cannot be shown.
    virtual async::Promise<void> ShowAd(const AdLocation& location) = 0;
    // The other locations whose held advert a show at the location uses up (it may also name the
    // location itself). Every location the adapter told "available" for a shared advert is named.
    virtual std::unordered_set<AdLocation> GetAffectedLocations(const AdLocation& location) = 0;

    // An advert became available or unavailable at a location: the only way the mediation learns
    // that the network holds one.
    virtual AvailabilityEvent& AdAvailabilityChanged() = 0;
    virtual PlainEvent& AdOpened() = 0;
    virtual PlainEvent& AdStarted() = 0;
    virtual LocationEvent& AdEnded() = 0;
    // The show is over.
    virtual LocationEvent& AdClosed() = 0;
    virtual PlainEvent& AdClicked() = 0;
};

class IInterstitialNetwork : public INetwork {};

class IRewardedNetwork : public INetwork {
public:
    // The player earned the reward of the show under way; raised before or after its AdClosed.
    virtual LocationEvent& AdRewarded() = 0;
};

// The event lists of an adapter, so that adapters implement only the operations.
template <class Interface>
class NetworkEvents : public Interface {
public:
    INetwork::AvailabilityEvent& AdAvailabilityChanged() override { return adAvailabilityChanged_; }
    INetwork::PlainEvent& AdOpened() override { return adOpened_; }
    INetwork::PlainEvent& AdStarted() override { return adStarted_; }
    INetwork::LocationEvent& AdEnded() override { return adEnded_; }
    INetwork::LocationEvent& AdClosed() override { return adClosed_; }
    INetwork::PlainEvent& AdClicked() override { return adClicked_; }

protected:
    INetwork::AvailabilityEvent adAvailabilityChanged_;
    INetwork::PlainEvent adOpened_;
    INetwork::PlainEvent adStarted_;
    INetwork::LocationEvent adEnded_;
    INetwork::LocationEvent adClosed_;
    INetwork::PlainEvent adClicked_;
};

class InterstitialNetworkEvents : public NetworkEvents<IInterstitialNetwork> {};

class RewardedNetworkEvents : public NetworkEvents<IRewardedNetwork> {
public:
    INetwork::LocationEvent& AdRewarded() override { return adRewarded_; }

protected:
    INetwork::LocationEvent adRewarded_;
};

}  // namespace kl
