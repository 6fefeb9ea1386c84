#pragma once
// What the banner mediator requires of a banner network. No network of this game has banners;
// a network that does implements this. Main thread only.

#include "ads/AdLocation.h"
#include "ads/AdNetworkId.h"
#include "ads/IBannerAds.h"
#include "platform/async/Event.h"
#include "platform/async/Promise.h"

namespace kl {

class IBannerAdNetworkWrapper {
public:
    using ClickedEvent = async::Event<IBannerAdNetworkWrapper&>;

    virtual ~IBannerAdNetworkWrapper() = default;
    // Fixed, and the network's name in the adverts configuration.
    virtual const AdNetworkId& NetworkId() const = 0;
    // Resolved once the banner for the location is shown at the position; rejected when the
    // network cannot show one.
    virtual async::Promise<void> ShowAd(const AdLocation& location, BannerPosition position) = 0;
    virtual void HideAd() = 0;
    virtual ClickedEvent& AdClicked() = 0;
};

}  // namespace kl
