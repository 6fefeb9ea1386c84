#pragma once
// The game's handle on one rewarded-advert request.

namespace kl {

class IRewardedAdRequest {
public:
    virtual ~IRewardedAdRequest() = default;
    // Ends the request (its finished answer runs) unless it has ended already.
    virtual void Cancel() = 0;
};

}  // namespace kl
