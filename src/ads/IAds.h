#pragma once
// The ads module as the game sees it (KLApp::Ads). Each property is the module's current
// mediator of that advert type: null until the adverts configuration has been delivered and from
// a shutdown (quit, reset) until the next one, and replaced after a reset, so callers ask again
// rather than keep one. Once delivered all four are there; a type the configuration lacks has a
// mediator that is not set up (its rewarded requests never become ready, its interstitials close
// at once).

#include <memory>

namespace kl {

class IRewardedAds;
class INativeAds;
class IInterstitialAds;
class IBannerAds;

class IAds {
public:
    virtual ~IAds() = default;
    virtual std::shared_ptr<IRewardedAds> Rewarded() const = 0;
    virtual std::shared_ptr<INativeAds> Native() const = 0;
    virtual std::shared_ptr<IInterstitialAds> Interstitial() const = 0;
    virtual std::shared_ptr<IBannerAds> Banner() const = 0;
};

}  // namespace kl
