#pragma once
// Keeps one rewarded advert of the home screen's pack location loaded. Main thread.

#include "platform/async/Event.h"

namespace game {

class IRewardedAdController {
public:
    virtual ~IRewardedAdController() = default;

    // An advert is ready and not yet shown.
    virtual bool IsAvailable() const = 0;
    virtual async::Event<>& OnAdSuccessfullyWatched() = 0;
    virtual async::Event<>& OnFailedToWatchAd() = 0;
    virtual async::Event<>& OnAdRequestValid() = 0;
    virtual async::Event<>& OnAdRequestInvalid() = 0;
    // Nothing while a request waits for its first answer.
    virtual void RequestRewardedVideoAd() = 0;
    // Only while IsAvailable; otherwise logs and throws InvalidOperationException.
    virtual void ShowAd() = 0;
};

}  // namespace game
