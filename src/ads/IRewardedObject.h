#pragma once
// A rewarded advert that is ready to be shown, as the game receives it from its request.

#include <functional>

namespace kl {

class IRewardedObject {
public:
    virtual ~IRewardedObject() = default;
    // Only while the request is ready: the show starts and the request finishes at once; the
    // answer runs later, on the main thread, when the advert has closed, with true when the
    // reward was earned. It runs exactly once: with false at once when another advert is still
    // showing or the network cannot show it. In any other state it logs and does nothing.
    virtual void ShowAd(std::function<void(bool rewarded)> whenAdEnded) = 0;
};

}  // namespace kl
