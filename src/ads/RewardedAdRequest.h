#pragma once
// The game's handle on one wish to show a rewarded advert at one location, with the small state
// machine that decides which of its three answers runs when:
//
//   StandBy --ready--> Ready --show--> Showing --> Finished      (whenReady; whenFinished)
//                      Ready --invalidate--> Invalidated --> Finished   (whenInvalidated; whenFinished)
//   any but Finished --cancel/shutdown--> Finished               (whenFinished)
//
// The state changes before the answer that goes with it runs; whenFinished runs exactly once.
// Calls in the wrong state are logged and change nothing. The mediator drives the transitions.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ads/AdLocation.h"
#include "ads/AdNetworkId.h"
#include "ads/IRewardedAdRequest.h"
#include "ads/IRewardedAds.h"
#include "ads/IRewardedObject.h"
#include "platform/async/Event.h"

namespace kl {

enum class RequestState : std::int32_t { StandBy = 0, Ready = 1, Showing = 2, Invalidated = 3, Finished = 4 };
std::string ToString(RequestState state);

class ShowAdRequestedEventArgs {
public:
    explicit ShowAdRequestedEventArgs(std::function<void(bool)> callback) : callback_(std::move(callback)) {}
    // The game's answer for the end of the advert.
    const std::function<void(bool)>& Callback() const { return callback_; }

private:
    std::function<void(bool)> callback_;
};

class RewardedAdRequest : public IRewardedAdRequest,
                          public IRewardedObject,
                          public std::enable_shared_from_this<RewardedAdRequest> {
public:
    using ShowAdRequestedEvent = async::Event<RewardedAdRequest&, const ShowAdRequestedEventArgs&>;

    // Throws ArgumentNullException naming "whenReady", "whenInvalidated" or "whenFinished". Make it
    // with std::make_shared.
    RewardedAdRequest(AdLocation gameLocation, AdLocation actualLocation, IRewardedAds::ValidCallback whenReady,
                      std::function<void()> whenInvalidated, std::function<void()> whenFinished);

    // A request at "defaultScreen" with answers that do nothing; it never becomes ready. Shared:
    // a Cancel on it is seen by every holder. The mediator hands out a fresh inert request
    // instead, so that each holder's Cancel still answers it.
    static const std::shared_ptr<RewardedAdRequest>& DummyAdRequest();

    void Cancel() override;
    void ShowAd(std::function<void(bool rewarded)> whenAdEnded) override;

    void ChangeStateToReady(const AdNetworkId& networkId, std::int32_t backfillIndex);
    bool CanChangeToReady() const { return currentState_ == RequestState::StandBy; }
    // Ready: Invalidated then Finished (whenInvalidated, whenFinished), true. Else false.
    bool TryChangeStateToInvalidated();
    void Shutdown();
    void SetLoadId(std::string loadId) { loadId_ = std::move(loadId); }

    ShowAdRequestedEvent& ShowAdRequested() { return showAdRequestedEvent_; }
    const std::string& ImpressionId() const { return impressionId_; }
    const std::string& LoadId() const { return loadId_; }
    RequestState CurrentState() const { return currentState_; }
    const AdLocation& GameLocation() const { return gameLocation_; }
    const AdLocation& ActualLocation() const { return actualLocation_; }
    const AdNetworkId& NetworkId() const { return networkId_; }
    std::int32_t BackfillIndex() const { return backfillIndex_; }

private:
    void Finish();

    IRewardedAds::ValidCallback whenReady_;
    std::function<void()> whenInvalidated_;
    std::function<void()> whenFinished_;
    ShowAdRequestedEvent showAdRequestedEvent_;
    std::string impressionId_;
    std::string loadId_;
    RequestState currentState_ = RequestState::StandBy;
    AdLocation gameLocation_;
    AdLocation actualLocation_;
    AdNetworkId networkId_;
    std::int32_t backfillIndex_ = 0;
};

}  // namespace kl
