#pragma once
// The rewarded-advert controller over the ads module's rewarded mediator, at "HomeScreen~Pack".
//
// Each request gets its own number; answers of an earlier request are ignored, so an old
// request's late finish cannot clear a newer advert. After an invalidation the next request
// starts once the old one has finished (re-requesting inside its answer would replace it while
// it ends). Without a mediator (no rewarded adverts configured) the controller is never
// available and ignores requests (logged once).

#include <cstdint>
#include <memory>
#include <string>

#include "ads/AdLocation.h"
#include "game/premium/IRewardedAdController.h"
#include "platform/async/Lifetime.h"

namespace kl {
class IRewardedAds;
class IRewardedAdRequest;
class IRewardedObject;
}  // namespace kl

namespace game {

class RewardedAdController : public IRewardedAdController {
public:
    static constexpr const char* AD_LOCATION = "HomeScreen~Pack";
    static constexpr const char* NO_AD_ERROR = "RewardedAdController: Trying to ShowAd with no rewardedObject available.";

    explicit RewardedAdController(std::shared_ptr<kl::IRewardedAds> adProvider);
    ~RewardedAdController() override;

    bool IsAvailable() const override { return isAvailable_; }
    async::Event<>& OnAdSuccessfullyWatched() override { return onAdSuccessfullyWatched_; }
    async::Event<>& OnFailedToWatchAd() override { return onFailedToWatchAd_; }
    async::Event<>& OnAdRequestValid() override { return onAdRequestValid_; }
    async::Event<>& OnAdRequestInvalid() override { return onAdRequestInvalid_; }
    void RequestRewardedVideoAd() override;
    void ShowAd() override;

    bool isRequesting() const { return isRequesting_; }
    const kl::AdLocation& adLocation() const { return adLocation_; }

private:
    void OnValid(std::uint64_t request, const std::shared_ptr<kl::IRewardedObject>& ad);
    void OnInvalidated(std::uint64_t request);
    void OnFinished(std::uint64_t request);
    void OnShown(bool watched);

    const kl::AdLocation adLocation_{AD_LOCATION};
    const std::shared_ptr<kl::IRewardedAds> adProvider_;
    std::shared_ptr<kl::IRewardedAdRequest> adRequest_;
    std::shared_ptr<kl::IRewardedObject> rewardedObject_;
    std::uint64_t currentRequest_ = 0;
    bool isAvailable_ = false;
    bool isRequesting_ = false;
    bool requestAfterFinish_ = false;
    bool noMediatorLogged_ = false;
    async::Event<> onAdSuccessfullyWatched_;
    async::Event<> onFailedToWatchAd_;
    async::Event<> onAdRequestValid_;
    async::Event<> onAdRequestInvalid_;
    async::Lifetime lifetime_;
};

}  // namespace game
