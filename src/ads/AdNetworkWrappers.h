#pragma once
// The adapters the network initialisers made, one list per advert type, in the order they were
// added. The ads module hands each list to the mediator of its type.

#include <memory>
#include <vector>

#include "ads/IBannerAdNetworkWrapper.h"
#include "ads/INativeNetwork.h"
#include "ads/INetwork.h"

namespace kl {

class AdNetworkWrappers {
public:
    void Add(std::shared_ptr<IRewardedNetwork> wrapper) { rewardedWrappers_.push_back(std::move(wrapper)); }
    void Add(std::shared_ptr<INativeNetwork> wrapper) { nativeWrappers_.push_back(std::move(wrapper)); }
    void Add(std::shared_ptr<IInterstitialNetwork> wrapper) { interstitialWrappers_.push_back(std::move(wrapper)); }
    void Add(std::shared_ptr<IBannerAdNetworkWrapper> wrapper) { bannerWrappers_.push_back(std::move(wrapper)); }

    // Appends the other holder's lists, each in its order; none changes nothing.
    void Concat(const AdNetworkWrappers* wrappers) {
        if (wrappers == nullptr) return;
        // Copies first: a holder may be joined to itself.
        auto rewarded = wrappers->rewardedWrappers_;
        auto native = wrappers->nativeWrappers_;
        auto interstitial = wrappers->interstitialWrappers_;
        auto banner = wrappers->bannerWrappers_;
        rewardedWrappers_.insert(rewardedWrappers_.end(), rewarded.begin(), rewarded.end());
        nativeWrappers_.insert(nativeWrappers_.end(), native.begin(), native.end());
        interstitialWrappers_.insert(interstitialWrappers_.end(), interstitial.begin(), interstitial.end());
        bannerWrappers_.insert(bannerWrappers_.end(), banner.begin(), banner.end());
    }

    const std::vector<std::shared_ptr<IRewardedNetwork>>& RewardedWrappers() const { return rewardedWrappers_; }
    const std::vector<std::shared_ptr<INativeNetwork>>& NativeWrappers() const { return nativeWrappers_; }
    const std::vector<std::shared_ptr<IInterstitialNetwork>>& InterstitialWrappers() const { return interstitialWrappers_; }
    const std::vector<std::shared_ptr<IBannerAdNetworkWrapper>>& BannerWrappers() const { return bannerWrappers_; }

private:
    std::vector<std::shared_ptr<IRewardedNetwork>> rewardedWrappers_;
    std::vector<std::shared_ptr<INativeNetwork>> nativeWrappers_;
    std::vector<std::shared_ptr<IInterstitialNetwork>> interstitialWrappers_;
    std::vector<std::shared_ptr<IBannerAdNetworkWrapper>> bannerWrappers_;
};

}  // namespace kl
