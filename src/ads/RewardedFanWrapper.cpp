/*
 * Moves advert objects from load to show. PrepareAd creates an object with a pending promise, the
 * SDK's load or failure callback settles that promise and reports availability, and ShowAd takes
 * the object out of the location's map into the single showing slot. A close or a failure then
 * empties the slot and settles the show's promise. The callbacks carry the object's address, and
 * the handlers compare it with the map or the slot before they change any state.
 */
#include "ads/RewardedFanWrapper.h"

#include "frame/Extensions.h"
#include "frame/InvalidOperationException.h"
#include "hub/KLApp.h"
#include "platform/sdk/audience_network/AudienceNetwork.h"

namespace kl {

RewardedFanWrapper::RewardedFanWrapper(AdNetworkId networkId, std::shared_ptr<const LocationPlacementIdMap> placementMap)
    : networkId_(std::move(networkId)) {
    Extensions::Log(*this, "Creating Rewarded fan wrapper.");
    placementMap_ = Extensions::ThrowIfNull(std::move(placementMap), "placementMap");
    adObjects_.reserve(static_cast<std::size_t>(placementMap_->Count()));
    if (engine::Behaviour* routines = KLApp::RoutineManager())
        fanSceneObject_ = engine::Ref<engine::GameObject>(routines->gameObject());
}

RewardedFanWrapper::~RewardedFanWrapper() {
    // During destruction the weak pointers held by the callbacks no longer lock, so a callback set
    // off by these disposals finds no adapter and does nothing.
    for (auto& [location, ad] : adObjects_) Dispose(ad);
    // No caller is left waiting on an adapter that is gone.
    for (auto& [location, loading] : loadingAdPromises_) loading.TryReject(async::PromiseException("The network is shut down."));
    if (showing_) {
        Dispose(showing_->ad);
        showing_->promise.TryReject(async::PromiseException("The network is shut down."));
    }
}

// Accepts null and an object that is already disposed, so the paths that end an advert need not
// know which of them came first.
void RewardedFanWrapper::Dispose(const std::shared_ptr<Ad>& ad) {
    if (ad && !ad->IsDisposed()) ad->Dispose();
}

// Updates the set before raising the event, so a listener that calls back into the adapter meets
// the new state. The event is raised even when the value is the same as before.
void RewardedFanWrapper::SetAdAvailability(const AdLocation& location, bool available) {
    Extensions::Log(*this, "Set ad availability for location {1}: {0}", available ? "True" : "False", location.Name());
    if (available) {
        adLoaded_.insert(location);
    } else {
        adLoaded_.erase(location);
    }
    adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, available));
}

async::Promise<void> RewardedFanWrapper::PrepareAd(const AdLocation& location) {
    Extensions::Log(*this, "Preparing ad for location: {0}", location.Name());
    // An entry in adObjects_ means that an advert is loading or loaded; adLoaded_ tells the two
    // apart.
    if (adObjects_.contains(location)) {
        if (adLoaded_.contains(location)) {
            // The set already holds the location; the call is made for its event, which tells
            // listeners again that the advert is there.
            SetAdAvailability(location, true);
            Extensions::Log(*this, "Rewarded video with location {0} already prepared.", location.Name());
            return async::Promise<void>::Resolved();
        }
        // Still loading: this caller waits for the same load.
        Extensions::Log(*this, "Rewarded video with location {0} is still loading.", location.Name());
        auto& pending = loadingAdPromises_[location];
        if (!pending) pending = async::Promise<void>();
        return pending;
    }
    // Throws for a location without a placement id. As nothing has been stored yet, such a call
    // leaves no entry behind.
    const std::string& placementId = placementMap_->GetPlacementIdFromLocation(location);
    Extensions::Log(*this, "Fan placement: {0}", placementId);
    auto ad = std::make_shared<Ad>(placementId);
    adObjects_[location] = ad;
    ad->Register(fanSceneObject_.get());
    AttachCallbacks(location, ad);
    async::Promise<void> loading;
    // The object, its callbacks and the promise are all in place before LoadAd, so a callback that
    // arrives during that call finds them. The local copy is what gets returned, because the map
    // entry may be gone by then.
    loadingAdPromises_[location] = loading;
    ad->LoadAd();
    Extensions::Log(*this, "Attempting to load ad.");
    return loading;
}

// Gives the advert object callbacks that hold the adapter weakly and the object by bare address.
// The address is compared and not dereferenced; a shared pointer here would make the object own
// itself through its own callbacks.
void RewardedFanWrapper::AttachCallbacks(const AdLocation& location, const std::shared_ptr<Ad>& ad) {
    std::weak_ptr<RewardedFanWrapper> weak = weak_from_this();
    const Ad* key = ad.get();
    // Turns a handler that takes a location and an address into the callback without arguments
    // that the SDK object expects.
    auto bind = [weak, location, key](void (RewardedFanWrapper::*step)(const AdLocation&, const Ad*)) {
        return [weak, location, key, step] {
            if (auto self = weak.lock()) (self.get()->*step)(location, key);
        };
    };
    ad->RewardedVideoAdComplete = bind(&RewardedFanWrapper::OnComplete);
    ad->RewardedVideoAdDidClick = [weak, key] {
        if (auto self = weak.lock()) self->OnClick(key);
    };
    ad->RewardedVideoAdDidClose = bind(&RewardedFanWrapper::OnClose);
    ad->RewardedVideoAdDidFail = [weak, location, key] {
        if (auto self = weak.lock())
            self->OnFailed(location, key, "Rewarded video did fail without error.",
                           "Rewarded video failed to load without error");
    };
    ad->RewardedVideoAdDidFailWithError = [weak, location, key](const std::string& error) {
        if (auto self = weak.lock())
            self->OnFailed(location, key, "Rewarded video failed to load with error: " + error,
                           "Rewarded video failed to load with error: " + error);
    };
    ad->RewardedVideoAdDidLoad = bind(&RewardedFanWrapper::OnLoaded);
    ad->RewardedVideoAdDidSucceed = [weak] {
        if (auto self = weak.lock()) Extensions::Log(*self, "Rewarded video did succeed.");
    };
    ad->RewardedVideoAdWillClose = [weak] {
        if (auto self = weak.lock()) Extensions::Log(*self, "Rewarded video will close.");
    };
    ad->RewardedVideoAdWillLogImpression = [weak] {
        if (auto self = weak.lock()) Extensions::Log(*self, "RewardedVideo ad logged impression.");
    };
}

// True while the location's entry is this very object, so also after it has loaded and until
// ShowAd takes it out. An object that was replaced or moved to the showing slot fails the test.
bool RewardedFanWrapper::IsLoading(const AdLocation& location, const Ad* ad) const {
    auto found = adObjects_.find(location);
    return found != adObjects_.end() && found->second.get() == ad;
}

bool RewardedFanWrapper::IsShowing(const Ad* ad) const { return showing_ && showing_->ad.get() == ad; }

// One show at a time across all locations. The refusals share the exit at the bottom, which logs
// the reason and returns a promise already rejected with it.
async::Promise<void> RewardedFanWrapper::ShowAd(const AdLocation& location) {
    Extensions::Log(*this, "Show ad for location {0}.", location.Name());
    std::string refusal;
    auto found = adObjects_.find(location);
    if (showing_) {
        refusal = "Can't show ad because there is an ad already showing.";
    } else if (adLoaded_.contains(location) && found != adObjects_.end()) {
        std::shared_ptr<Ad> ad = found->second;
        // The object leaves the map before availability is reported, so a listener that prepares
        // the location again during the event starts a new load instead of finding the advert
        // about to be shown.
        adObjects_.erase(found);
        SetAdAvailability(location, false);
        adOpened_.Raise(*this);
        adStarted_.Raise(*this);
        async::Promise<void> shown;
        // Filled before Show is called, because handlers that run during that call recognise the
        // advert by this slot.
        showing_ = Showing{location, ad, shown};
        if (!ad->Show()) {
            // The SDK would never answer for an advert it did not show.
            showing_.reset();
            Dispose(ad);
            const std::string message = "The network could not show the advert for the location " + location.Name() + ".";
            Extensions::LogError(*this, message);
            shown.TryReject(InvalidOperationException(message));
        }
        return shown;
    } else if (adLoaded_.contains(location)) {
        // The set and the map disagree: the location is marked as loaded, but no object is held
        // for it.
        refusal = "Ad is 'loaded' but there is no ad for the location " + location.Name() + ".";
    } else {
        refusal = "There is no ad loaded for the location " + location.Name() + ".";
    }
    Extensions::LogError(*this, refusal);
    return async::Promise<void>::Rejected(InvalidOperationException(refusal));
}

std::unordered_set<AdLocation> RewardedFanWrapper::GetAffectedLocations(const AdLocation& location) {
    const std::string& placementId = placementMap_->GetPlacementIdFromLocation(location);
    std::unordered_set<AdLocation> affected = placementMap_->GetLocationsFromPlacementId(placementId);
    affected.insert(location);
    return affected;
}

// Raises the reward and then the end, and leaves the slot filled: the show is over at the close,
// which is handled separately.
void RewardedFanWrapper::OnComplete(const AdLocation& location, const Ad* ad) {
    if (!IsShowing(ad)) return;
    Extensions::Log(*this, "Video ad complete for location: {0}", location.Name());
    adRewarded_.Raise(*this, AdEventArgs(location));
    adEnded_.Raise(*this, AdEventArgs(location));
}

void RewardedFanWrapper::OnClick(const Ad* ad) {
    if (!IsShowing(ad)) return;
    Extensions::Log(*this, "RewardedVideo ad clicked for location: {0}", showing_->location.Name());
    adClicked_.Raise(*this);
}

void RewardedFanWrapper::OnClose(const AdLocation& location, const Ad* ad) {
    if (!IsShowing(ad)) return;
    Extensions::Log(*this, "Rewarded video ad did close.");
    // The slot is emptied before anyone is told, so a listener may start the next show at once and
    // a second close is ignored. The local value keeps the advert object alive until the method
    // returns.
    Showing ended = std::move(*showing_);
    showing_.reset();
    Dispose(ended.ad);
    ended.promise.TryResolve();
    adClosed_.Raise(*this, AdEventArgs(location));
}

// Serves both phases, since the SDK reports them through the same callbacks. The object's role
// decides: in the showing slot the show is rejected, in the location's entry the load is, and in
// neither the failure is just logged.
void RewardedFanWrapper::OnFailed(const AdLocation& location, const Ad* ad, const std::string& logLine,
                                  const std::string& failure) {
    Extensions::Log(*this, logLine);
    if (IsShowing(ad)) {
        // A failure during the show ends it; the mediator answers the game from the rejection.
        Showing failed = std::move(*showing_);
        showing_.reset();
        Dispose(failed.ad);
        failed.promise.TryReject(async::PromiseException(failure));
        return;
    }
    if (!IsLoading(location, ad)) return;
    if (auto pending = loadingAdPromises_.find(location); pending != loadingAdPromises_.end()) {
        async::Promise<void> loading = pending->second;
        loadingAdPromises_.erase(pending);
        loading.TryReject(async::PromiseException(failure));
    }
    // Listeners run inside this call and may change the maps, so the object is looked up afresh
    // afterwards and removed if the location still holds the same one.
    SetAdAvailability(location, false);
    // The next preparation of the location makes and loads a new advert object.
    if (auto held = adObjects_.find(location); held != adObjects_.end() && held->second.get() == ad) {
        Dispose(held->second);
        adObjects_.erase(held);
    }
}

// Without the check on the object, a late report from a replaced advert would settle the promise
// that belongs to the new load.
void RewardedFanWrapper::OnLoaded(const AdLocation& location, const Ad* ad) {
    if (!IsLoading(location, ad)) return;
    Extensions::Log(*this, "Rewarded video loaded for location {0}.", location.Name());
    if (auto pending = loadingAdPromises_.find(location); pending != loadingAdPromises_.end()) {
        async::Promise<void> loading = pending->second;
        loadingAdPromises_.erase(pending);
        loading.TryResolve();
    }
    SetAdAvailability(location, true);
}

}  // namespace kl
