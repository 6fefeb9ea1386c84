/*
 * Fits an SDK with one shared video to an interface that works by location. PrepareAd notes the
 * location and answers at once from the SDK's present state; ShowAd claims the single show, and
 * the SDK's callbacks carry it on from there. Three flags hold its progress: ongoingAd_ for the
 * claim, closed_ and rewarded_ for the two reports that may come in either order. EndShow gives up
 * the claim, whichever callback or timer gets there first.
 */
#include "ads/RewardedIronSourceWrapper.h"

#include "ads/AdNetworkException.h"
#include "frame/Extensions.h"
#include "frame/ExtensionsPromise.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLTimer.h"
#include "platform/sdk/ironsource/IronSource.h"

namespace kl {

using sdk::ironsource::IronSource;
using sdk::ironsource::IronSourceError;
using sdk::ironsource::IronSourceEvents;
using sdk::ironsource::IronSourcePlacement;

RewardedIronSourceWrapper::RewardedIronSourceWrapper(const std::string& appKey, float rewardGraceSeconds)
    : rewardGraceSeconds_(rewardGraceSeconds) {
    (void)appKey;
    // The handlers capture a bare this. That holds because subscriptions_ is the last member
    // declared and so the first destroyed, before the fields the handlers use.
    auto& e = subscriptions_;
    e.emplace_back(IronSourceEvents::onRewardedVideoAdClickedEvent().Subscribe(
        [this](const IronSourcePlacement& p) { RewardedVideoAdClickedEvent(p); }));
    e.emplace_back(IronSourceEvents::onRewardedVideoAdClosedEvent().Subscribe([this] { RewardedVideoAdClosedEvent(); }));
    e.emplace_back(IronSourceEvents::onRewardedVideoAdEndedEvent().Subscribe([this] { RewardedVideoAdEndedEvent(); }));
    e.emplace_back(IronSourceEvents::onRewardedVideoAdOpenedEvent().Subscribe([this] { RewardedVideoAdOpenedEvent(); }));
    e.emplace_back(IronSourceEvents::onRewardedVideoAdRewardedEvent().Subscribe(
        [this](const IronSourcePlacement& p) { RewardedVideoAdRewardedEvent(p); }));
    e.emplace_back(IronSourceEvents::onRewardedVideoAdShowFailedEvent().Subscribe(
        [this](const IronSourceError& error) { RewardedVideoAdShowFailedEvent(error); }));
    e.emplace_back(IronSourceEvents::onRewardedVideoAdStartedEvent().Subscribe([this] { RewardedVideoAdStartedEvent(); }));
    e.emplace_back(IronSourceEvents::onRewardedVideoAvailabilityChangedEvent().Subscribe(
        [this](bool available) { RewardedVideoAvailabilityChangedEvent(available); }));
}

// The timers' callbacks capture this as well, so none may be left running once the object is gone.
RewardedIronSourceWrapper::~RewardedIronSourceWrapper() { StopTimers(); }

async::Promise<void> RewardedIronSourceWrapper::PrepareAd(const AdLocation& location) {
    // Noted even when the call is about to be refused: the SDK's next availability report is
    // passed on to the locations in this set.
    preparedLocations_.insert(location);
    if (IronSource::Agent().isRewardedVideoAvailable()) {
        adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, true));
        return async::Promise<void>::Resolved();
    }
    return async::Promise<void>::Rejected(InvalidOperationException("This is an auto-load network."));
}

async::Promise<void> RewardedIronSourceWrapper::ShowAd(const AdLocation& location) {
    Extensions::Log(*this, "ShowAd");
    const char* refusal = nullptr;
    // The claim outlasts the close while a late reward is awaited, so a show asked for in that
    // time is refused too.
    if (ongoingAd_) {
        refusal = "Can't show ad because there is an ad already showing.";
    } else if (!IronSource::Agent().isRewardedVideoAvailable()) {
        refusal = "Can't show ad because there is no ad available.";
    }
    if (refusal != nullptr) {
        Extensions::LogError(*this, refusal);
        return async::Promise<void>::Rejected(InvalidOperationException(refusal));
    }
    StopTimers();
    ongoingAd_ = true;
    rewarded_ = false;
    closed_ = false;
    currentLocation_ = location;
    showingAdPromise_ = async::Promise<void>();
    // The caller gets this copy. A callback that runs inside showRewardedVideo may already have
    // emptied the member.
    async::Promise<void> shown = showingAdPromise_;
    adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, false));
    // The one video is gone for every other location that was told of it.
    for (const AdLocation& other : std::unordered_set<AdLocation>(preparedLocations_)) {
        if (other != location) adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(other, false));
    }
    // Armed before the SDK is called, so that a failure reported during that call finds the timer
    // and stops it.
    showTimeout_ = KLTimer::RunWithDelay(
        SHOW_TIMEOUT_SECONDS,
        [this] {
            if (!ongoingAd_) return;
            Extensions::LogWarning(*this, "The rewarded video at {0} did not close within {1} s.", currentLocation_.Name(),
                                   SHOW_TIMEOUT_SECONDS);
            // The exchange empties the member before the promise is answered, which keeps a later
            // callback from answering it again.
            if (auto pending = std::exchange(showingAdPromise_, nullptr))
                Extensions::Reject(pending, "The rewarded video did not close.");
            EndShow();
        },
        1);
    IronSource::Agent().showRewardedVideo(location.Name());
    return shown;
}

// The argument plays no part, since the one video serves whichever location shows it.
std::unordered_set<AdLocation> RewardedIronSourceWrapper::GetAffectedLocations(const AdLocation&) { return preparedLocations_; }

void RewardedIronSourceWrapper::RewardedVideoAdClickedEvent(const IronSourcePlacement& placement) {
    Extensions::Log(*this, "RewardedVideoAdClickedEvent {0} {1} {2}", placement.getPlacementName(), placement.getRewardName(),
                    placement.getRewardAmount());
    adClicked_.Raise(*this);
}

void RewardedIronSourceWrapper::RewardedVideoAdClosedEvent() {
    Extensions::Log(*this, "RewardedVideoAdClosedEvent");
    // Drops a close without a show and a repeated close, which would otherwise start a second
    // grace period.
    if (!ongoingAd_ || closed_) return;
    closed_ = true;
    if (auto shown = std::exchange(showingAdPromise_, nullptr)) shown.TryResolve();
    adClosed_.Raise(*this, AdEventArgs(currentLocation_));
    // From here a location has to be prepared again before it hears of the SDK's next video.
    preparedLocations_.clear();
    if (rewarded_) {
        EndShow();
        return;
    }
    // Some videos report the reward just after the close.
    if (showTimeout_ && showTimeout_->IsActive()) showTimeout_->Stop();
    // With the default of 2 s and a close at second 10, a reward at second 11 finds ongoingAd_
    // still set, is raised and ends the show. A reward at second 13 finds the claim given up and
    // is logged without being raised.
    graceTimer_ = KLTimer::RunWithDelay(
        rewardGraceSeconds_, [this] { EndShow(); }, 1);
}

// Passed on without a look at the flags. The location is that of the latest show, or the default
// one before the first.
void RewardedIronSourceWrapper::RewardedVideoAdEndedEvent() {
    adEnded_.Raise(*this, AdEventArgs(currentLocation_));
    Extensions::Log(*this, "RewardedVideoAdEndedEvent");
}

void RewardedIronSourceWrapper::RewardedVideoAdOpenedEvent() {
    adOpened_.Raise(*this);
    Extensions::Log(*this, "RewardedVideoAdOpenedEvent");
}

void RewardedIronSourceWrapper::RewardedVideoAdRewardedEvent(const IronSourcePlacement& placement) {
    Extensions::Log(*this, "RewardedVideoAdRewardedEvent {0} {1} {2}", placement.getPlacementName(), placement.getRewardName(),
                    placement.getRewardAmount());
    // rewarded_ is part of the test so that a second reward report for the same show is not raised
    // again.
    if (!ongoingAd_ || rewarded_) {
        Extensions::LogWarning(*this, "A reward came while no rewarded video was showing; it is not paid.");
        return;
    }
    rewarded_ = true;
    adRewarded_.Raise(*this, AdEventArgs(currentLocation_));
    // Without a close the show stays open and the timeout keeps running; the close then ends it
    // without a grace period.
    if (closed_) EndShow();
}

void RewardedIronSourceWrapper::RewardedVideoAdShowFailedEvent(const IronSourceError& error) {
    Extensions::Log(*this, "RewardedVideoAdShowFailedEvent {0} {1}", error.getCode(), error.getDescription());
    // After the close the promise has been resolved, so a failure reported then has nothing left
    // to settle.
    if (!ongoingAd_ || closed_) return;
    if (auto shown = std::exchange(showingAdPromise_, nullptr))
        shown.TryReject(AdNetworkException(std::to_string(error.getCode()), error.getDescription()));
    EndShow();
}

void RewardedIronSourceWrapper::RewardedVideoAdStartedEvent() {
    adStarted_.Raise(*this);
    Extensions::Log(*this, "RewardedVideoAdStartedEvent");
}

void RewardedIronSourceWrapper::RewardedVideoAvailabilityChangedEvent(bool available) {
    Extensions::Log(*this, "RewardedVideoAvailabilityChangedEvent {0}", available ? "True" : "False");
    // Walks over a copy, because a listener may call PrepareAd, and an insertion into an unordered
    // set can invalidate the iterators of a running loop.
    for (const AdLocation& location : std::unordered_set<AdLocation>(preparedLocations_))
        adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, available));
}

// Leaves closed_ and rewarded_ as they are; ShowAd resets them when the next show starts.
void RewardedIronSourceWrapper::EndShow() {
    ongoingAd_ = false;
    StopTimers();
}

// Also reached from the timers' own callbacks, and before any timer was made, hence the checks for
// null and for a running timer.
void RewardedIronSourceWrapper::StopTimers() {
    if (graceTimer_ && graceTimer_->IsActive()) graceTimer_->Stop();
    if (showTimeout_ && showTimeout_->IsActive()) showTimeout_->Stop();
}

}  // namespace kl
