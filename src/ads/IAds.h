#pragma once
// The ads module as the game sees it (KLApp::Ads). Each property is the module's current
// mediator of that advert type: null until the adverts configuration has been delivered, and
// replaced after a reset, so callers ask again rather than keep one.

#include <memory>

namespace kl {

class IRewardedAds;
class INativeAds;
class IInterstitialAds;
class IBannerAds;

class IAds {
public:
    virtual ~IAds() = default;
    // Null when the configuration has no rewarded adverts.
    virtual std::shared_ptr<IRewardedAds> Rewarded() const = 0;
    virtual std::shared_ptr<INativeAds> Native() const = 0;
    // Present once the configuration has been delivered, set up only when it has interstitials.
    virtual std::shared_ptr<IInterstitialAds> Interstitial() const = 0;
    virtual std::shared_ptr<IBannerAds> Banner() const = 0;
};

}  // namespace kl
