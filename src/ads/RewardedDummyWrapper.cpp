/*
 * Plays a rewarded network with a test popup: a timer answers each preparation, and the popup's
 * own callback answers a show. Initialize has to run before the first show, since a show without
 * the popup object is rejected.
 */
#include "ads/RewardedDummyWrapper.h"

#include "frame/InvalidOperationException.h"
#include "frame/KLDebug.h"
#include "frame/KLTimer.h"

namespace kl {

void RewardedDummyWrapper::Initialize() { rewardedDummyAd_ = KLDummyAd::FindOrCreate(); }

async::Promise<void> RewardedDummyWrapper::PrepareAd(const AdLocation& location) {
    async::Promise<void> prepared;
    KLDebug::Log("Prepare Rewarded Dummy Ad");
    // The flag is set when the timer fires, not here, so a second preparation started before that
    // also gets the first-time delay.
    const float delay = loadedFirstTimeAlready_ ? DUMMY_PREPARE_DELAY : DUMMY_PREPARE_DELAY_FIRST_TIME;
    std::weak_ptr<RewardedDummyWrapper> weak = weak_from_this();
    KLTimer::RunWithDelay(
        delay,
        [weak, location, prepared] {
            auto self = weak.lock();
            if (!self) return;
            self->loadedFirstTimeAlready_ = true;
            prepared.TryResolve();
            self->adAvailabilityChanged_.Raise(*self, AdAvailabilityChangedEventArgs(location, true));
        },
        1);
    return prepared;
}

async::Promise<void> RewardedDummyWrapper::ShowAd(const AdLocation& location) {
    async::Promise<void> shown;
    KLDebug::Log("Show Dummy Ad");
    if (!rewardedDummyAd_ || rewardedDummyAd_->IsShowing()) {
        shown.TryReject(
            InvalidOperationException(rewardedDummyAd_ ? KLDummyAd::POPUP_BUSY : "The test advert popup is missing."));
        return shown;
    }
    adOpened_.Raise(*this);
    adStarted_.Raise(*this);
    adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, false));
    std::weak_ptr<RewardedDummyWrapper> weak = weak_from_this();
    rewardedDummyAd_->Show(location, [weak, shown, location](const AdLocation&, bool fullView) {
        // Resolved before the weak check, so the caller gets an answer even when the wrapper is
        // gone.
        shown.TryResolve();
        auto self = weak.lock();
        if (!self) return;
        self->adEnded_.Raise(*self, AdEventArgs(location));
        // The reward is raised before the close, so a listener that settles the show at the close
        // already knows of it.
        if (fullView) self->adRewarded_.Raise(*self, AdEventArgs(location));
        self->adClosed_.Raise(*self, AdEventArgs(location));
    });
    return shown;
}

}  // namespace kl
