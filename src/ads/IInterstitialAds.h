#pragma once
// The interstitial adverts as the game asks for them (IAds::Interstitial).

#include <functional>

#include "ads/AdLocation.h"

namespace kl {

class IInterstitialAds {
public:
    virtual ~IInterstitialAds() = default;
    // Shows an advert at the game location when the show criteria allow it and a network has one
    // ready; whenClosed runs once either way (at once when nothing is shown). Never throws.
    virtual void ShowAd(const AdLocation& location, std::function<void()> whenClosed) = 0;
};

}  // namespace kl
