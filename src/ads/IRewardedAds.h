#pragma once
// The rewarded adverts as the game asks for them (IAds::Rewarded).

#include <functional>
#include <memory>

#include "ads/AdLocation.h"

namespace kl {

class IRewardedAdRequest;
class IRewardedObject;

class IRewardedAds {
public:
    using ValidCallback = std::function<void(const std::shared_ptr<IRewardedObject>& ad)>;

    virtual ~IRewardedAds() = default;
    // A request for an advert at the game location. Its answers run on the main thread:
    // whenValid once an advert is ready; whenInvalidated when a ready advert may no longer be
    // shown (whenFinished follows); whenFinished exactly once, when the request ends (after a
    // show starts, after invalidation, on Cancel or when replaced by a newer request for the
    // same location). whenFinished comes when the show starts, while the advert still plays: the
    // end of the advert comes through IRewardedObject::ShowAd's answer. Before the mediator is
    // set up the request never becomes ready; its Cancel still ends it.
    virtual std::shared_ptr<IRewardedAdRequest> GetRewardedAdRequest(const AdLocation& gameLocation, ValidCallback whenValid,
                                                                     std::function<void()> whenInvalidated,
                                                                     std::function<void()> whenFinished) = 0;
};

}  // namespace kl
