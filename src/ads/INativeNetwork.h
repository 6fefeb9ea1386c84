#pragma once
// The adapter of one network for native adverts (a view of the game's own filled with the
// advert's texts and images), and the data of its advert events. Events are raised on the main
// thread with the adapter as sender; their location is the one the adapter was asked at.

#include <optional>
#include <string>
#include <utility>

#include "ads/AdEventArgs.h"
#include "ads/AdLocation.h"
#include "ads/AdNetworkId.h"
#include "frame/DateTime.h"
#include "platform/async/Event.h"
#include "platform/engine/Ref.h"

namespace kl {

class NativeAdObject;

class NativeAdEventArgs {
public:
    // loadTime: none reads as zero.
    NativeAdEventArgs(AdLocation location, std::string requestId, std::optional<TimeSpan> loadTime = std::nullopt,
                      std::optional<std::string> error = std::nullopt)
        : location_(std::move(location)),
          requestId_(std::move(requestId)),
          loadTime_(loadTime.value_or(TimeSpan(0))),
          error_(std::move(error)) {}

    const AdLocation& Location() const { return location_; }
    // The load request that produced the advert.
    const std::string& RequestId() const { return requestId_; }
    TimeSpan LoadTime() const { return loadTime_; }
    // Only for a failed load.
    const std::optional<std::string>& Error() const { return error_; }

private:
    AdLocation location_;
    std::string requestId_;
    TimeSpan loadTime_;
    std::optional<std::string> error_;
};

class INativeNetwork {
public:
    using AvailabilityEvent = async::Event<INativeNetwork&, const AdAvailabilityChangedEventArgs&>;
    using NativeEvent = async::Event<INativeNetwork&, const NativeAdEventArgs&>;

    virtual ~INativeNetwork() = default;
    virtual const AdNetworkId& NetworkId() const = 0;
    // Fills the view with a ready advert of the location and returns it; null (the view left
    // alone) when nothing is ready.
    virtual engine::Ref<NativeAdObject> ShowAd(const AdLocation& location, engine::Ref<NativeAdObject> view) = 0;
    // Releases the advert shown at the location.
    virtual void ClearAd(const AdLocation& location) = 0;
    // Starts getting an advert for the location unless one is ready; may be called at any time.
    virtual void PrepareAd(const AdLocation& location) = 0;

    virtual AvailabilityEvent& AdAvailabilityChanged() = 0;
    virtual NativeEvent& AdLoaded() = 0;
    virtual NativeEvent& AdLoadFailed() = 0;
    virtual NativeEvent& AdImpression() = 0;
    virtual NativeEvent& AdImpressionFailed() = 0;
    virtual NativeEvent& AdClicked() = 0;
};

}  // namespace kl
