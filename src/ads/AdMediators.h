#pragma once
// The four mediators one configuration callback of the ads module builds.

#include <memory>

#include "ads/IBannerAdNetworkMediator.h"
#include "ads/IInterstitialMediator.h"
#include "ads/INativeMediator.h"
#include "ads/IRewardedMediator.h"

namespace kl {

struct AdMediators {
    std::shared_ptr<IInterstitialMediator> Interstitial;
    std::shared_ptr<IRewardedMediator> Rewarded;
    std::shared_ptr<INativeMediator> Native;
    std::shared_ptr<IBannerAdNetworkMediator> Banner;
};

}  // namespace kl
