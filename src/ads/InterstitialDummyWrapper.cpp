/*
 * Simulates an interstitial network with a timer and a test popup. PrepareAd resolves its promise
 * after a delay and ShowAd resolves its own when the popup ends, each raising the matching events.
 * Initialize must run before ShowAd, which rejects without a popup. The object must be owned by a
 * shared_ptr, since both callbacks reach it through weak_from_this.
 */
#include "ads/InterstitialDummyWrapper.h"

#include "frame/InvalidOperationException.h"
#include "frame/KLDebug.h"
#include "frame/KLTimer.h"

namespace kl {
void InterstitialDummyWrapper::Initialize() { dummyAd_ = KLDummyAd::FindOrCreate(); }

async::Promise<void> InterstitialDummyWrapper::PrepareAd(const AdLocation& location) {
    async::Promise<void> prepared;
    KLDebug::Log("Prepare Interstitial Dummy Ad");
    // The flag changes when a timer fires, not here: two calls made before the first one fires
    // both wait 2 seconds, later ones 5.
    const float delay = loadedFirstTimeAlready_ ? DUMMY_PREPARE_DELAY : DUMMY_PREPARE_DELAY_FIRST_TIME;
    std::weak_ptr<InterstitialDummyWrapper> weak = weak_from_this();
    KLTimer::RunWithDelay(
        delay,
        [weak, location, prepared] {
            auto self = weak.lock();
            // If the adapter is gone by now, the promise stays unsettled.
            if (!self) return;
            self->loadedFirstTimeAlready_ = true;
            self->adAvailabilityChanged_.Raise(*self, AdAvailabilityChangedEventArgs(location, true));
            prepared.TryResolve();
        },
        1);
    return prepared;
}

async::Promise<void> InterstitialDummyWrapper::ShowAd(const AdLocation& location) {
    async::Promise<void> shown;
    KLDebug::Log("Show Dummy Ad");
    if (!dummyAd_ || dummyAd_->IsShowing()) {
        shown.TryReject(InvalidOperationException(dummyAd_ ? KLDummyAd::POPUP_BUSY : "The test advert popup is missing."));
        return shown;
    }
    adOpened_.Raise(*this);
    adStarted_.Raise(*this);
    adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, false));
    std::weak_ptr<InterstitialDummyWrapper> weak = weak_from_this();
    dummyAd_->Show(location, [weak, shown](const AdLocation& ended, bool) {
        // Resolved outside the weak check, so the show's caller gets its answer even if the
        // adapter is gone.
        shown.TryResolve();
        if (auto self = weak.lock()) {
            self->adEnded_.Raise(*self, AdEventArgs(ended));
            self->adClosed_.Raise(*self, AdEventArgs(ended));
        }
    });
    return shown;
}

}  // namespace kl
