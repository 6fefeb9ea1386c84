#pragma once
// The native adverts as the game asks for them (IAds::Native): a view of the game's own filled
// with a network's advert.

#include "ads/AdEventArgs.h"
#include "ads/AdLocation.h"
#include "platform/async/Event.h"
#include "platform/engine/Ref.h"

namespace engine {
class Transform;
}

namespace kl {

class NativeAdObject;

class INativeAds {
public:
    // Raised with the mediator as sender, on the main thread.
    using AvailabilityChangedEvent = async::Event<INativeAds&, const AdAvailabilityChangedEventArgs&>;

    virtual ~INativeAds() = default;
    virtual bool HasAvailableAd(const AdLocation& gameLocation) = 0;
    // The view filled with a ready advert, or null when none is ready (the view is then left
    // alone). adParent is not used.
    virtual engine::Ref<NativeAdObject> ShowAd(const AdLocation& gameLocation, engine::Ref<NativeAdObject> adObject,
                                               engine::Ref<engine::Transform> adParent) = 0;
    // Releases the advert shown at the location.
    virtual void ClearAd(const AdLocation& location) = 0;
    virtual AvailabilityChangedEvent& AdAvailabilityChanged() = 0;
};

}  // namespace kl
