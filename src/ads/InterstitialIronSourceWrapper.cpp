/*
 * Turns IronSource's global interstitial callbacks into the promises and events of a mediation
 * adapter. A load runs from PrepareAd to AdReadyEvent or AdLoadFailedEvent, a show from ShowAd to
 * AdClosedEvent or AdShowFailedEvent. A non-null loading or showing promise doubles as the mark
 * that such an operation is under way, and the ending callback takes it out.
 */
#include "ads/InterstitialIronSourceWrapper.h"

#include "ads/AdNetworkException.h"
#include "frame/Extensions.h"
#include "frame/ExtensionsPromise.h"
#include "frame/InvalidOperationException.h"
#include "platform/sdk/ironsource/IronSource.h"

namespace kl {

using sdk::ironsource::IronSource;
using sdk::ironsource::IronSourceError;
using sdk::ironsource::IronSourceEvents;

InterstitialIronSourceWrapper::InterstitialIronSourceWrapper(const std::string& appKey) {
    (void)appKey;
    // The handlers capture a bare this. The subscriptions are the last member, so they are
    // destroyed first, before the promises and events the handlers use.
    subscriptions_.emplace_back(IronSourceEvents::onInterstitialAdClickedEvent().Subscribe([this] { AdClickedEvent(); }));
    subscriptions_.emplace_back(IronSourceEvents::onInterstitialAdClosedEvent().Subscribe([this] { AdClosedEvent(); }));
    subscriptions_.emplace_back(IronSourceEvents::onInterstitialAdLoadFailedEvent().Subscribe(
        [this](const IronSourceError& error) { AdLoadFailedEvent(error); }));
    subscriptions_.emplace_back(IronSourceEvents::onInterstitialAdOpenedEvent().Subscribe([this] { AdOpenedEvent(); }));
    subscriptions_.emplace_back(IronSourceEvents::onInterstitialAdReadyEvent().Subscribe([this] { AdReadyEvent(); }));
    subscriptions_.emplace_back(IronSourceEvents::onInterstitialAdRewardedEvent().Subscribe([this] { AdRewardedEvent(); }));
    subscriptions_.emplace_back(IronSourceEvents::onInterstitialAdShowFailedEvent().Subscribe(
        [this](const IronSourceError& error) { AdShowFailedEvent(error); }));
    subscriptions_.emplace_back(
        IronSourceEvents::onInterstitialAdShowSucceededEvent().Subscribe([this] { AdShowSucceededEvent(); }));
}

async::Promise<void> InterstitialIronSourceWrapper::PrepareAd(const AdLocation& location) {
    Extensions::Log(*this, "PrepareAd");
    // Remembered either way: a show elsewhere uses the one advert up for this location too.
    preparedLocations_.insert(location);
    if (IronSource::Agent().isInterstitialReady()) {
        // The promise alone does not tell the mediation that an advert is held, so the event is
        // raised even when no load was needed.
        adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, true));
        return async::Promise<void>::Resolved();
    }
    // When A and then B ask while nothing is ready, B joins A's load: one SDK call, one shared
    // promise, and AdReadyEvent announces both.
    if (!loadingAdPromise_) {
        loadingAdPromise_ = async::Promise<void>();
        IronSource::Agent().loadInterstitial();
    }
    return loadingAdPromise_;
}

async::Promise<void> InterstitialIronSourceWrapper::ShowAd(const AdLocation& location) {
    Extensions::Log(*this, "ShowAd");
    const char* refusal = nullptr;
    if (showingAdPromise_) {
        refusal = "Can't show ad because there is an ad already showing.";
    } else if (!IronSource::Agent().isInterstitialReady()) {
        refusal = "Can't show ad because there is no ad available.";
    }
    // A refused show raises no events and leaves the state of a show under way untouched.
    if (refusal != nullptr) {
        Extensions::LogError(*this, refusal);
        return async::Promise<void>::Rejected(InvalidOperationException(refusal));
    }
    // The SDK's close and failure callbacks carry no location, so it is kept here for the events
    // they raise.
    shownLocation_ = location;
    showingAdPromise_ = async::Promise<void>();
    // A copy of the same promise, because a callback that ends the show sets the member to null.
    async::Promise<void> shown = showingAdPromise_;
    adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, false));
    // The one advert is gone for every other location that was told of it.
    for (const AdLocation& other : std::unordered_set<AdLocation>(preparedLocations_)) {
        // With A, B and C prepared and a show at B, B has heard "unavailable" above, and A and C
        // hear it here.
        if (other != location) adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(other, false));
    }
    IronSource::Agent().showInterstitial(location.Name());
    return shown;
}

std::unordered_set<AdLocation> InterstitialIronSourceWrapper::GetAffectedLocations(const AdLocation&) {
    // The argument makes no difference, and the shown location is normally in the set as well.
    return preparedLocations_;
}

void InterstitialIronSourceWrapper::AdClickedEvent() {
    Extensions::Log(*this, "Ad Clicked");
    adClicked_.Raise(*this);
}

void InterstitialIronSourceWrapper::AdClosedEvent() {
    Extensions::Log(*this, "AdClosedEvent");
    adEnded_.Raise(*this, AdEventArgs(shownLocation_));
    adClosed_.Raise(*this, AdEventArgs(shownLocation_));
    // The member is emptied before resolving, so code that reacts to the promise can start another
    // show without being refused as already showing.
    if (auto shown = std::exchange(showingAdPromise_, nullptr)) shown.TryResolve();
    // Kept until the close, so that GetAffectedLocations can still name these locations during the
    // show.
    preparedLocations_.clear();
}

void InterstitialIronSourceWrapper::AdLoadFailedEvent(const IronSourceError& error) {
    const std::string message = Extensions::FormatInvariant("AdLoadFailedEvent {0} {1}", error.getCode(), error.getDescription());
    Extensions::Log(*this, message);
    if (auto loading = std::exchange(loadingAdPromise_, nullptr)) Extensions::Reject(loading, message);
    // The set is taken out before the events, so a handler that calls PrepareAd adds to a new set
    // and not to the one being walked. A failed location is announced again only after it asks
    // again.
    const std::unordered_set<AdLocation> waiting = std::exchange(preparedLocations_, {});
    for (const AdLocation& location : waiting) adLoadFailed_.Raise(*this, AdEventArgs(location));
}

void InterstitialIronSourceWrapper::AdOpenedEvent() {
    Extensions::Log(*this, "AdOpenedEvent");
    adOpened_.Raise(*this);
    adStarted_.Raise(*this);
}

void InterstitialIronSourceWrapper::AdReadyEvent() {
    Extensions::Log(*this, "AdReadyEvent");
    if (auto loading = std::exchange(loadingAdPromise_, nullptr)) loading.TryResolve();
    // Walks a copy, since a handler may call PrepareAd, and inserting into the set could
    // invalidate the iteration.
    for (const AdLocation& location : std::unordered_set<AdLocation>(preparedLocations_))
        adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, true));
}

// An interstitial has no reward to pass on, so this is only logged.
void InterstitialIronSourceWrapper::AdRewardedEvent() { Extensions::LogWarning(*this, "AdRewardedEvent"); }

void InterstitialIronSourceWrapper::AdShowFailedEvent(const IronSourceError& error) {
    Extensions::LogError(*this, "AdShowFailedEvent {0} {1}", error.getCode(), error.getDescription());
    // A failed show raises closed but not ended, and then rejects with the SDK's code as text.
    adClosed_.Raise(*this, AdEventArgs(shownLocation_));
    if (auto shown = std::exchange(showingAdPromise_, nullptr))
        shown.TryReject(AdNetworkException(std::to_string(error.getCode()), error.getDescription()));
}

// The promise stays pending here, as it stands for the closed advert and not for the start of the
// show.
void InterstitialIronSourceWrapper::AdShowSucceededEvent() { Extensions::Log(*this, "AdShowSucceededEvent"); }

}  // namespace kl
