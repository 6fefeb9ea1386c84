/*
 * Keeps at most one current advert request and turns its answers into the available flag and the
 * events listeners hear. RequestRewardedVideoAd starts a numbered request, OnValid stores the
 * advert, ShowAd uses it up, and OnShown reports the result and asks for the next one. The number
 * drops answers of replaced requests, and the lifetime token drops answers that come after
 * destruction.
 */
#include "game/premium/RewardedAdController.h"

#include "ads/IRewardedAdRequest.h"
#include "ads/IRewardedAds.h"
#include "ads/IRewardedObject.h"
#include "frame/Extensions.h"
#include "frame/InvalidOperationException.h"

namespace game {

RewardedAdController::RewardedAdController(std::shared_ptr<kl::IRewardedAds> adProvider) : adProvider_(std::move(adProvider)) {}

RewardedAdController::~RewardedAdController() {
    onAdSuccessfullyWatched_.Clear();
    onFailedToWatchAd_.Clear();
    onAdRequestValid_.Clear();
    onAdRequestInvalid_.Clear();
}

void RewardedAdController::RequestRewardedVideoAd() {
    if (isRequesting_) return;
    if (!adProvider_) {
        if (!noMediatorLogged_) {
            noMediatorLogged_ = true;
            kl::Extensions::LogWarning(*this, "No rewarded adverts are configured; the pack advert stays unavailable");
        }
        return;
    }
    // Flag and number are set before the provider is called, so an answer given inside that call
    // would already match the current request.
    isRequesting_ = true;
    requestAfterFinish_ = false;
    const std::uint64_t request = ++currentRequest_;
    // The answers run on the main thread; the token skips them once this controller is gone.
    const async::LifetimeToken alive = lifetime_.Token();
    adRequest_ = adProvider_->GetRewardedAdRequest(
        adLocation_,
        [this, alive, request](const std::shared_ptr<kl::IRewardedObject>& ad) {
            if (alive.IsAlive()) OnValid(request, ad);
        },
        [this, alive, request] {
            if (alive.IsAlive()) OnInvalidated(request);
        },
        [this, alive, request] {
            if (alive.IsAlive()) OnFinished(request);
        });
}

void RewardedAdController::OnValid(std::uint64_t request, const std::shared_ptr<kl::IRewardedObject>& ad) {
    if (request != currentRequest_) return;
    // A null advert still ends the wait and raises the valid event, so listeners must read
    // IsAvailable rather than rely on the event.
    rewardedObject_ = ad;
    isAvailable_ = ad != nullptr;
    isRequesting_ = false;
    onAdRequestValid_.Raise();
}

void RewardedAdController::OnInvalidated(std::uint64_t request) {
    if (request != currentRequest_) return;
    isAvailable_ = false;
    isRequesting_ = false;
    // The new request is left to OnFinished, which reads this mark when the same request ends.
    requestAfterFinish_ = true;
    onAdRequestInvalid_.Raise();
}

void RewardedAdController::OnFinished(std::uint64_t request) {
    if (request != currentRequest_) return;
    isAvailable_ = false;
    // A request that ended without an advert no longer waits.
    isRequesting_ = false;
    if (requestAfterFinish_) {
        requestAfterFinish_ = false;
        RequestRewardedVideoAd();
    }
}

void RewardedAdController::ShowAd() {
    if (!isAvailable_ || !rewardedObject_) {
        kl::Extensions::LogError(*this, NO_AD_ERROR);
        throw kl::InvalidOperationException(NO_AD_ERROR);
    }
    // Cleared before showing, so a second ShowAd throws until another request has brought an
    // advert.
    isAvailable_ = false;
    const async::LifetimeToken alive = lifetime_.Token();
    // The answer comes after the request has finished; it needs only this controller (the
    // advert stays kept in rewardedObject_, and the answer must not hold it: no cycle).
    rewardedObject_->ShowAd([this, alive](bool watched) {
        if (alive.IsAlive()) OnShown(watched);
    });
}

void RewardedAdController::OnShown(bool watched) {
    if (watched) {
        onAdSuccessfullyWatched_.Raise();
    } else {
        onFailedToWatchAd_.Raise();
    }
    // Listeners hear the result first, then the next advert is requested whether or not this one
    // was watched. If a listener has already started a request, this call returns at once.
    RequestRewardedVideoAd();
}

}  // namespace game
