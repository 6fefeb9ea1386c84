/*
 * Adapts the process-wide Vungle SDK, which speaks in placement ids, to adverts asked for by
 * location. Init must come first: it stores the map between the two and subscribes to the SDK's
 * events, and the location lookups throw until that map exists. PrepareAd and ShowAd hand out
 * promises that stay open until a later SDK event settles them. Loads are tracked per placement,
 * so several can be open at once, while one location and one promise describe the single show.
 * Detach ends both kinds of waiting by rejecting whatever is still open.
 */
#include "ads/RewardedVungleWrapper.h"

#include "data/KLObjectSerializer.h"
#include "frame/ArgumentException.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/ExtensionsPromise.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLDebug.h"
#include "frame/KLException.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/vungle/Vungle.h"

namespace kl {

using sdk::vungle::AdFinishedEventArgs;
using sdk::vungle::Vungle;

void VungleComponent::OnApplicationPause(bool paused) {
    if (paused) {
        Vungle::onPause();
    } else {
        Vungle::onResume();
    }
    if (BuildConfig::DebugBuild()) Vungle::setLogEnable(true);
}

// A missing or null app id throws, but a configuration without a rewarded placement map returns
// quietly before consent, subscriptions or the pause component are touched. Location calls then
// still throw from PlacementMap unless an earlier Init stored a map.
void RewardedVungleWrapper::Init(const AdNetworkParameters::Info& adsConfig, bool hasConsented, bool startSdk) {
    hasConsented_ = hasConsented;
    const KLJson* appId = adsConfig.Find(APPID_CONFIG_FIELD_NAME);
    if (appId == nullptr || appId->is_null()) throw ArgumentException("ads json does not contain appId for vungle network");
    // A value that is not a JSON string is taken as its JSON text, so the number 123 becomes
    // "123".
    appId_ = appId->is_string() ? appId->get<std::string>() : appId->dump();
    std::shared_ptr<LocationPlacementIdMap::PlacementMap> map;
    if (!LocationPlacementIdMap::TryGetPlacementMapFromNetworkConfig(&adsConfig, KLAdType::Rewarded,
                                                                     &KLObjectSerializer::Instance(), map))
        return;
    locationPlacementMap_ = std::make_shared<const LocationPlacementIdMap>(std::move(map));
    Vungle::updateConsentStatus(hasConsented ? Vungle::Consent::Accepted : Vungle::Consent::Denied, CONSENT_MESSAGE_VERSION);
    // With startSdk false the SDK is not started here, yet the adapter still subscribes and reacts
    // to its events.
    if (startSdk) Vungle::init(appId_);
    subscriptions_.emplace_back(Vungle::onLogEvent().Subscribe([this](const std::string& text) { OnLogEvent(text); }));
    subscriptions_.emplace_back(Vungle::onPlacementPreparedEvent().Subscribe(
        [this](const std::string& id, const std::string& token) { OnPlacementPreparedEvent(id, token); }));
    subscriptions_.emplace_back(
        Vungle::adPlayableEvent().Subscribe([this](const std::string& id, bool playable) { OnAdPlayableEvent(id, playable); }));
    subscriptions_.emplace_back(Vungle::onAdStartedEvent().Subscribe([this](const std::string& id) { OnAdStarted(id); }));
    subscriptions_.emplace_back(Vungle::onAdFinishedEvent().Subscribe(
        [this](const std::string& id, const AdFinishedEventArgs& finished) { OnAdFinishedEvent(id, finished); }));
    // The pause component calls only static SDK functions, so one instance is enough and an
    // existing one is reused. It has to outlive scene changes to keep forwarding pause and resume.
    if (engine::FindObjectOfType<VungleComponent>(true) == nullptr) {
        engine::GameObject* object = engine::GameObject::Create(OBJECT_NAME);
        object->AddComponent<VungleComponent>();
        engine::DontDestroyOnLoad(object);
    }
}

void RewardedVungleWrapper::Detach() {
    // Unsubscribing comes first so that no SDK event can reach the adapter while the open promises
    // are being rejected.
    subscriptions_.clear();
    // The map is emptied before the loop because a rejection handler may call back into PrepareAd,
    // and inserting into the map being walked could invalidate the iteration.
    const auto loads = std::exchange(loadingAdPromises_, {});
    for (const auto& [placementId, loading] : loads) Extensions::Reject(loading, "The Vungle adapter no longer hears the SDK.");
    showingLocation_.reset();
    if (auto shown = std::exchange(showingAdPromise_, nullptr))
        Extensions::Reject(shown, "The Vungle adapter no longer hears the SDK.");
}

const LocationPlacementIdMap& RewardedVungleWrapper::PlacementMap() const {
    if (!locationPlacementMap_) throw InvalidOperationException("Initialize Vungle first to use a placement map.");
    return *locationPlacementMap_;
}

const std::string& RewardedVungleWrapper::PlacementOf(const AdLocation& location) const {
    return PlacementMap().GetPlacementIdFromLocation(location);
}

bool RewardedVungleWrapper::HasAvailableAd(const AdLocation& location) {
    return Vungle::isAdvertAvailable(PlacementOf(location));
}

async::Promise<void> RewardedVungleWrapper::PrepareAd(const AdLocation& location) {
    const std::string& placementId = PlacementOf(location);
    if (HasAvailableAd(location)) {
        adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, true));
        return async::Promise<void>::Resolved();
    }
    // Another location of the same placement already waits for it: the same answer.
    if (auto pending = loadingAdPromises_.find(placementId); pending != loadingAdPromises_.end()) return pending->second;
    Extensions::Log(*this, "Loading VungleAd");
    async::Promise<void> loading;
    // Registered before the SDK is called, so that an answer arriving during loadAd already finds
    // its promise. The local copy remains to be returned even if that answer has erased the entry.
    loadingAdPromises_.emplace(placementId, loading);
    Vungle::loadAd(placementId);
    return loading;
}

async::Promise<void> RewardedVungleWrapper::ShowAd(const AdLocation& location) {
    const std::string& placementId = PlacementOf(location);
    const char* refusal = nullptr;
    if (showingLocation_) {
        refusal = "Can't show ad because there is an ad already showing.";
    } else if (!HasAvailableAd(location)) {
        // The SDK would never finish a placement that holds no advert.
        refusal = "Can't show ad because there is no ad available.";
    }
    if (refusal != nullptr) {
        Extensions::LogError(*this, refusal);
        return async::Promise<void>::Rejected(InvalidOperationException(refusal));
    }
    // Marked as showing before the availability event goes out, so a subscriber that reacts by
    // calling ShowAd again is refused.
    showingLocation_ = location;
    adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, false));
    showingAdPromise_ = async::Promise<void>();
    // The copy keeps the promise for the caller, since a finish event raised during playAd would
    // empty the member.
    async::Promise<void> shown = showingAdPromise_;
    Vungle::playAd(placementId);
    return shown;
}

std::unordered_set<AdLocation> RewardedVungleWrapper::GetAffectedLocations(const AdLocation& location) {
    std::unordered_set<AdLocation> affected = PlacementMap().GetLocationsFromPlacementId(PlacementOf(location));
    // The asked location belongs to the answer even where the reverse lookup does not list it; in
    // a set, inserting it twice changes nothing.
    affected.insert(location);
    return affected;
}

void RewardedVungleWrapper::OnLogEvent(const std::string& text) { Extensions::Log(*this, "OnLogEvent: {0}", text); }

void RewardedVungleWrapper::OnPlacementPreparedEvent(const std::string& placementId, const std::string& bidToken) {
    Extensions::Log(*this, "OnPlacementPreparedEvent: {0} - {1}", placementId, bidToken);
}

void RewardedVungleWrapper::OnAdPlayableEvent(const std::string& placementId, bool playable) {
    Extensions::Log(*this, "OnAdPlayableEvent: {0} - {1}", placementId, playable ? "True" : "False");
    // The load is settled before the checks below, so its caller gets an answer even when nobody
    // listens for availability.
    FinishLoadPromise(placementId, playable);
    if (!adAvailabilityChanged_.HasSubscribers() || !locationPlacementMap_) return;
    const std::vector<std::string>& known = locationPlacementMap_->GetAllPlacementIds();
    // Another configuration's placement is none of this adapter's business.
    if (std::find(known.begin(), known.end(), placementId) == known.end()) return;
    // Availability belongs to the placement, so each location sharing it is told: if A and B both
    // use placement p, one event for p raises two changes. The loop walks its own copy of the set,
    // which a handler cannot alter.
    for (const AdLocation& location :
         std::unordered_set<AdLocation>(locationPlacementMap_->GetLocationsFromPlacementId(placementId)))
        adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, playable));
}

void RewardedVungleWrapper::FinishLoadPromise(const std::string& placementId, bool playable) {
    auto pending = loadingAdPromises_.find(placementId);
    // The SDK may report a placement for which no load is open; there is then nothing to settle.
    if (pending == loadingAdPromises_.end()) return;
    async::Promise<void> loading = pending->second;
    // Erased before settling, so a handler that calls PrepareAd again starts a new load instead of
    // being given the promise just finished.
    loadingAdPromises_.erase(pending);
    if (playable) {
        loading.TryResolve();
    } else {
        Extensions::Reject(loading, Extensions::FormatInvariant("Ad not available for placement {0} on Vungle", placementId));
    }
}

void RewardedVungleWrapper::OnAdStarted(const std::string& placementId) {
    (void)placementId;
    adStarted_.Raise(*this);
}

void RewardedVungleWrapper::OnAdFinishedEvent(const std::string& placementId, const AdFinishedEventArgs& finished) {
    // Stays null for a placement outside the map, which sends the event down the mismatch path at
    // the end.
    const std::unordered_set<AdLocation>* locations = nullptr;
    if (locationPlacementMap_) {
        const std::vector<std::string>& known = locationPlacementMap_->GetAllPlacementIds();
        if (std::find(known.begin(), known.end(), placementId) != known.end())
            locations = &locationPlacementMap_->GetLocationsFromPlacementId(placementId);
    }
    // The SDK names only the placement, which several locations may share, so the remembered
    // location decides which one finished and the placement merely has to include it.
    if (showingLocation_ && locations != nullptr && locations->contains(*showingLocation_)) {
        const AdLocation location = *std::exchange(showingLocation_, std::nullopt);
        if (finished.WasCallToActionClicked) adClicked_.Raise(*this);
        // The reward is raised ahead of the close, so a listener that ends its show at the close
        // already knows whether it was earned.
        if (finished.IsCompletedView) adRewarded_.Raise(*this, AdEventArgs(location));
        if (auto shown = std::exchange(showingAdPromise_, nullptr)) shown.TryResolve();
        adClosed_.Raise(*this, AdEventArgs(location));
        return;
    }
    const std::string message =
        Extensions::FormatInvariant("Finished location {0} that does not match the placementId {1}",
                                    showingLocation_ ? showingLocation_->Name() : AdLocation::DEFAULT_NAME, placementId);
    KLDebug::LogError(message);
    // If A on placement p is showing and a finish arrives for q, the show at A is given up: the
    // slot is freed for the next ShowAd and the promise is rejected, with no reward or close event
    // raised.
    showingLocation_.reset();
    // The show can no longer end by itself: its caller hears now.
    if (auto shown = std::exchange(showingAdPromise_, nullptr)) Extensions::Reject(shown, message);
}

}  // namespace kl
