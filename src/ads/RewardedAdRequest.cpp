/*
 * Carries one rewarded advert request through its states and calls its owner's handlers on the
 * way. The usual path is StandBy, Ready, Showing, Finished; a Ready request can instead be
 * invalidated and then finished. Showing, invalidation, Cancel and Shutdown all end in Finish,
 * which reports the end at most once. A shared dummy request with empty handlers lives beside
 * this, built on demand and dropped by a registered reset.
 */
#include "ads/RewardedAdRequest.h"

#include <utility>

#include "frame/Extensions.h"
#include "frame/KLAnalytics.h"
#include "platform/base/ResetRegistry.h"

namespace kl {

namespace {

// A static inside the function is built on first use, so the slot is valid whatever the order in
// which static objects are initialised.
std::shared_ptr<RewardedAdRequest>& DummySlot() {
    static std::shared_ptr<RewardedAdRequest> dummy;
    return dummy;
}

const base::ResetRegistration RESET_DUMMY_AD_REQUEST{"RewardedAdRequest::DummyAdRequest", [] { DummySlot().reset(); }};

}  // namespace

std::string ToString(RequestState state) {
    switch (state) {
        case RequestState::StandBy:
            return "StandBy";
        case RequestState::Ready:
            return "Ready";
        case RequestState::Showing:
            return "Showing";
        case RequestState::Invalidated:
            return "Invalidated";
        case RequestState::Finished:
            return "Finished";
    }
    // Reached for a value that none of the cases names; it prints as its number.
    return std::to_string(static_cast<std::int32_t>(state));
}

RewardedAdRequest::RewardedAdRequest(AdLocation gameLocation, AdLocation actualLocation, IRewardedAds::ValidCallback whenReady,
                                     std::function<void()> whenInvalidated, std::function<void()> whenFinished)
    : whenReady_(Extensions::ThrowIfNull(std::move(whenReady), "whenReady")),
      whenInvalidated_(Extensions::ThrowIfNull(std::move(whenInvalidated), "whenInvalidated")),
      whenFinished_(Extensions::ThrowIfNull(std::move(whenFinished), "whenFinished")),
      impressionId_(KLAnalytics::GenerateUniqueString()),
      gameLocation_(std::move(gameLocation)),
      actualLocation_(std::move(actualLocation)) {}

// The reference is to the slot itself: after a reset it reads null until the next call here, so
// copy the pointer to keep the request. A dummy that has finished is returned as it is.
const std::shared_ptr<RewardedAdRequest>& RewardedAdRequest::DummyAdRequest() {
    std::shared_ptr<RewardedAdRequest>& dummy = DummySlot();
    if (!dummy) {
        dummy = std::make_shared<RewardedAdRequest>(
            AdLocation::Default(), AdLocation::Default(), [](const std::shared_ptr<IRewardedObject>&) {}, [] {}, [] {});
    }
    return dummy;
}

void RewardedAdRequest::ChangeStateToReady(const AdNetworkId& networkId, std::int32_t backfillIndex) {
    if (currentState_ != RequestState::StandBy) {
        Extensions::LogWarning(*this, "Unexpected state transition: From {0} to READY for Location {1}", ToString(currentState_),
                               actualLocation_.Name());
        return;
    }
    // State, network and index are set before the handler runs, so it may call ShowAd straight
    // away. The request must be owned by a shared_ptr, or shared_from_this throws.
    currentState_ = RequestState::Ready;
    networkId_ = networkId;
    backfillIndex_ = backfillIndex;
    whenReady_(shared_from_this());
}

bool RewardedAdRequest::TryChangeStateToInvalidated() {
    // A request still waiting has no advert to lose, so this is a quiet refusal without a warning.
    if (currentState_ == RequestState::StandBy) return false;
    if (currentState_ != RequestState::Ready) {
        Extensions::LogWarning(*this, "Unexpected state transition: From {0} to INVALIDATED for Location {1}",
                               ToString(currentState_), actualLocation_.Name());
        return false;
    }
    currentState_ = RequestState::Invalidated;
    whenInvalidated_();
    // If the invalidation handler has already cancelled the request, this call does nothing.
    Finish();
    return true;
}

void RewardedAdRequest::ShowAd(std::function<void(bool rewarded)> whenAdEnded) {
    if (currentState_ != RequestState::Ready) {
        Extensions::LogError(*this, "Tried to SHOW a not ready ad. Current state: {0}, Location: {1}", ToString(currentState_),
                             actualLocation_.Name());
        return;
    }
    // Kept alive while its own handlers run: the mediator lets go of it when it finishes.
    std::shared_ptr<RewardedAdRequest> self = shared_from_this();
    // Set before the event goes out, so a second ShowAd from a subscriber is refused.
    currentState_ = RequestState::Showing;
    if (showAdRequestedEvent_.HasSubscribers())
        showAdRequestedEvent_.Raise(*this, ShowAdRequestedEventArgs(std::move(whenAdEnded)));
    // The request finishes when Raise returns; whenAdEnded went along with the event and is not
    // called here.
    Finish();
}

void RewardedAdRequest::Cancel() { Finish(); }

void RewardedAdRequest::Shutdown() {
    if (currentState_ == RequestState::Finished) {
        Extensions::LogError(*this, "Tried to SHUTDOWN a finished request. Location: {0}", actualLocation_.Name());
        return;
    }
    Finish();
}

void RewardedAdRequest::Finish() {
    if (currentState_ == RequestState::Finished) return;
    // Set before the handler, so a Cancel from inside it returns at once.
    currentState_ = RequestState::Finished;
    whenFinished_();
}

}  // namespace kl
