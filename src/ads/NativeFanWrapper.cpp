/*
 * Moves each advert through two records of its location: PrepareAd creates and loads it in the
 * prepared record, and ShowAd hands it to the showing record and binds it to the view. ClearAd or
 * the next successful show releases it. SDK callbacks, the image download and the retry timer hold
 * only weak references to the wrapper, so it must be owned by a shared_ptr for them to have any
 * effect. Load results are matched against the prepared record, impressions and clicks against the
 * showing one, by comparing Advert pointers.
 */
#include "ads/NativeFanWrapper.h"

#include <string_view>
#include <utility>

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/KLAnalytics.h"
#include "frame/KLDebug.h"
#include "frame/KLTimer.h"
#include "hub/KLApp.h"
#include "platform/base/StringUtils.h"
#include "platform/engine/Time.h"
#include "platform/engine/bundles/BundleDownloadRequest.h"
#include "platform/engine/http/HttpRequest.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/sdk/audience_network/AudienceNetwork.h"

namespace kl {
namespace {

// Builds a rectangle from two opposite corners, index 0 as the minimum and index 2 as the maximum.
// A view part that is absent or has no rectangle gives nullopt, so RegisterAndSetAdObject can pass
// optional parts without checking them first.
std::optional<engine::Rect> ScreenRectOf(const engine::Component* element) {
    if (element == nullptr) return std::nullopt;
    const engine::RectTransform* rect = engine::ui::RectOf(element);
    if (rect == nullptr) return std::nullopt;
    const auto corners = rect->GetWorldCorners();
    return engine::Rect::MinMax(corners[0].x, corners[0].y, corners[2].x, corners[2].y);
}

}  // namespace

// The flag is set before Dispose, so a call that comes back in during disposal does nothing. The
// download callback also reads it to drop an image that arrives for a released advert.
void NativeFanWrapper::Advert::Release() {
    if (released) return;
    released = true;
    if (ad) ad->Dispose();
}

// Releases explicitly instead of relying on the last shared_ptr, because a caller may still hold
// the advert for a moment. Available and Loading are left alone: only showing records and those of
// a dying wrapper are erased, and neither flag is read there afterwards.
void NativeFanWrapper::NativeAdByLocationInfo::Erase() {
    if (NativeAd) NativeAd->Release();
    NativeAd.reset();
    AdObject = {};
    UniqueRequestId.clear();
}

NativeFanWrapper::NativeFanWrapper(AdNetworkId networkId, std::shared_ptr<const LocationPlacementIdMap> placementMap)
    : NativeFanWrapper(std::move(networkId), std::move(placementMap), Options{}) {}

NativeFanWrapper::NativeFanWrapper(AdNetworkId networkId, std::shared_ptr<const LocationPlacementIdMap> placementMap,
                                   Options options)
    : networkId_(std::move(networkId)), options_(options) {
    placementMap_ = Extensions::ThrowIfNull(std::move(placementMap), "placementMap");
    // Both maps get a record for each placement location up front. The callbacks rely on this when
    // they use at(), which would throw for a missing key.
    for (const AdLocation& location : placementMap_->GetAllLocations()) {
        if (KLDebug::IsDebug()) Extensions::Log(*this, "Registered location: {0}", location.Name());
        preparedAdsByLocation_.emplace(location, NativeAdByLocationInfo{});
        showingAdsByLocation_.emplace(location, NativeAdByLocationInfo{});
    }
}

// Running retry timers are stopped first, then the adverts of both maps are released. Callbacks
// that still arrive find the weak reference expired and return.
NativeFanWrapper::~NativeFanWrapper() {
    for (auto& retry : retries_)
        if (retry->IsActive()) retry->Stop();
    for (auto& [location, record] : preparedAdsByLocation_) record.Erase();
    for (auto& [location, record] : showingAdsByLocation_) record.Erase();
}

// Both tests must pass. With the flag off, a plain http address fails the second test whatever the
// first one said; the scheme is compared without regard to case.
bool NativeFanWrapper::IsAllowedImageAddress(const std::string& url, bool allowLoopbackHttp) {
    if (!engine::BundleDownloadRequest::IsAllowedAddress(url)) return false;
    return allowLoopbackHttp || base::StartsWithIgnoreCase(url, "https://");
}

std::shared_ptr<engine::Texture2D> NativeFanWrapper::DecodeAdChoicesImage(std::string_view bytes) {
    auto texture = std::make_shared<engine::Texture2D>(DEFAULT_ADCHOICES_WIDTH, DEFAULT_ADCHOICES_HEIGHT, "AdChoices");
    return texture->LoadImage(bytes) ? texture : nullptr;
}

// Both conditions are needed: a loading or failed advert sits in the record with Available false,
// and after a show the pointer has moved away. An unconfigured location is logged as an error and
// counts as not available.
bool NativeFanWrapper::HasAvailableAd(const AdLocation& location) {
    auto found = preparedAdsByLocation_.find(location);
    if (found == preparedAdsByLocation_.end()) {
        Extensions::LogError(*this, "Location not configured: {0}.", location.Name());
        return false;
    }
    return found->second.Available && found->second.NativeAd != nullptr;
}

// The record is updated before the event, so a handler may call ShowAd or PrepareAd straight away
// and meet the new state.
void NativeFanWrapper::SetAvailability(const AdLocation& location, bool available) {
    Extensions::Log(*this, "set availability: {0}", available ? "True" : "False");
    if (auto found = preparedAdsByLocation_.find(location); found != preparedAdsByLocation_.end())
        found->second.Available = available;
    if (adAvailabilityChanged_.HasSubscribers())
        adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, available));
}

// Measures from the start of the load to the moment of the call, not to the end of the load. A
// load begun at 10 s whose impression comes at 25 s reports 15 s for that impression.
TimeSpan NativeFanWrapper::GetLoadTime(const NativeAdByLocationInfo& record) const {
    // The engine's monotonic clock: a change of the wall clock does not bend it.
    return std::chrono::duration_cast<TimeSpan>(engine::Time::Monotonic() - record.LoadingStartTime);
}

// Does nothing while an advert is ready or loading, which makes repeated calls and late retries
// harmless.
void NativeFanWrapper::PrepareAd(const AdLocation& location) {
    Extensions::Log(*this, "Prepare Ad - location: {0}", location.Name());
    if (HasAvailableAd(location)) return;
    auto found = preparedAdsByLocation_.find(location);
    if (found != preparedAdsByLocation_.end() && found->second.Loading) {
        Extensions::Log(*this, "A native advert is still loading at {0}.", location.Name());
        return;
    }
    // Has to come before found is dereferenced: for an unregistered location found is end(), and
    // the exception for a missing placement id leaves the method here.
    const std::string& placementId = placementMap_->GetPlacementIdFromLocation(location);
    NativeAdByLocationInfo& prepared = found->second;
    // A failed advert goes before the next one comes.
    if (prepared.NativeAd) prepared.NativeAd->Release();
    auto advert = std::make_shared<Advert>();
    advert->ad = std::make_shared<sdk::audience_network::NativeAd>(placementId);
    prepared.NativeAd = advert;
    prepared.Available = false;
    // One id per load. ShowAd copies it to the showing record, so the load, impression and click
    // events of one advert carry the same id.
    prepared.UniqueRequestId = KLAnalytics::GenerateUniqueString();
    // No view is known at this point, so the routine manager's object is registered if there is
    // one; RegisterAndSetAdObject registers the view's own object later.
    if (engine::Behaviour* routines = KLApp::RoutineManager()) advert->ad->RegisterSceneObject(routines->gameObject());

    std::weak_ptr<NativeFanWrapper> weak = weak_from_this();
    // Used only for comparison, never dereferenced. Capturing the shared_ptr instead would let the
    // advert own itself through its SDK object's callbacks and never be freed.
    const Advert* key = advert.get();
    advert->ad->NativeAdDidLoad = [weak, location, key] {
        if (auto self = weak.lock()) self->OnLoaded(location, key);
    };
    advert->ad->NativeAdDidFailWithError = [weak, location, key](const std::string& error) {
        if (auto self = weak.lock()) self->OnLoadFailed(location, key, error);
    };
    advert->ad->NativeAdWillLogImpression = [weak, location, key] {
        if (auto self = weak.lock()) self->OnImpression(location, key);
    };
    advert->ad->NativeAdDidClick = [weak, location, key] {
        if (auto self = weak.lock()) self->OnClicked(location, key);
    };
    // Callbacks, start time and Loading are all set before LoadAd, so a result reported from
    // inside that call is still handled correctly.
    prepared.LoadingStartTime = engine::Time::Monotonic();
    prepared.Loading = true;
    advert->ad->LoadAd();
}

void NativeFanWrapper::OnLoaded(const AdLocation& location, const Advert* advert) {
    NativeAdByLocationInfo& prepared = preparedAdsByLocation_.at(location);
    if (prepared.NativeAd.get() != advert) return;
    prepared.Loading = false;
    // Comes before SetAvailability, because a handler of that event may show the advert at once
    // and so move it out of the prepared record, leaving a null pointer to pass here.
    LoadAdChoicesImage(location, prepared.NativeAd);
    SetAvailability(location, true);
    if (adLoaded_.HasSubscribers())
        adLoaded_.Raise(*this, NativeAdEventArgs(location, prepared.UniqueRequestId, GetLoadTime(prepared), std::nullopt));
}

// The failed advert stays in the record with Available false until the next PrepareAd releases it.
// If a subscriber prepares the location again by itself, the retry later finds an advert loading
// or ready and returns.
void NativeFanWrapper::OnLoadFailed(const AdLocation& location, const Advert* advert, const std::string& error) {
    NativeAdByLocationInfo& prepared = preparedAdsByLocation_.at(location);
    if (prepared.NativeAd.get() != advert) return;
    prepared.Loading = false;
    Extensions::LogWarning(*this, "Native ad failed to load with error: {0}", error);
    if (adLoadFailed_.HasSubscribers())
        adLoadFailed_.Raise(*this, NativeAdEventArgs(location, prepared.UniqueRequestId, GetLoadTime(prepared), error));
    std::weak_ptr<NativeFanWrapper> weak = weak_from_this();
    // Finished timers are dropped here, on each failure, so the list does not grow with the number
    // of retries.
    std::erase_if(retries_, [](const std::shared_ptr<KLStopWatch>& retry) { return !retry->IsActive(); });
    retries_.push_back(KLTimer::RunWithDelay(
        RETRY_TIME,
        [weak, location] {
            if (auto self = weak.lock()) self->PrepareAd(location);
        },
        1));
}

// Looks in the showing record, since ShowAd has moved the advert there. An impression of an advert
// that has since been replaced or cleared is ignored.
void NativeFanWrapper::OnImpression(const AdLocation& location, const Advert* advert) {
    NativeAdByLocationInfo& showing = showingAdsByLocation_.at(location);
    if (showing.NativeAd.get() != advert || !adImpression_.HasSubscribers()) return;
    adImpression_.Raise(*this, NativeAdEventArgs(location, showing.UniqueRequestId, GetLoadTime(showing), std::nullopt));
}

void NativeFanWrapper::OnClicked(const AdLocation& location, const Advert* advert) {
    NativeAdByLocationInfo& showing = showingAdsByLocation_.at(location);
    if (showing.NativeAd.get() != advert || !adClicked_.HasSubscribers()) return;
    adClicked_.Raise(*this, NativeAdEventArgs(location, showing.UniqueRequestId, std::nullopt, std::nullopt));
}

// Runs beside the advert and never holds it back: a missing, refused or failed image leaves the
// advert available, just without its badge.
void NativeFanWrapper::LoadAdChoicesImage(const AdLocation& location, const std::shared_ptr<Advert>& advert) {
    const std::string url = advert->ad->AdChoicesImageURL();
    if (url.empty()) return;
    if (!IsAllowedImageAddress(url, options_.allowLoopbackHttp)) {
        Extensions::LogWarning(
            *this, "The AdChoices image of a native advert at {0} has an address that is not allowed; no image is shown.",
            location.Name());
        return;
    }
    auto request = engine::HttpRequest::Get(url);
    request->SetDownloadHandler(std::make_shared<engine::DownloadHandlerBuffer>(options_.maxAdChoicesBytes));
    request->SetTimeout(options_.adChoicesTimeoutSeconds);
    // Plain http only to this machine, never led elsewhere.
    if (!base::StartsWithIgnoreCase(url, "https://")) request->SetRedirectLimit(0);
    // Weak references keep a slow download from prolonging the life of the wrapper or the advert.
    std::weak_ptr<NativeFanWrapper> weak = weak_from_this();
    std::weak_ptr<Advert> weakAdvert = advert;
    request->Send([weak, weakAdvert, location](engine::HttpRequest& done) {
        auto self = weak.lock();
        auto owner = weakAdvert.lock();
        if (!self || !owner || owner->released) return;
        // Only statuses 200 to 299 go on to decoding, so 304 is refused, while an empty 204 answer
        // gets as far as the decoder.
        if (done.HasError() || done.ResponseCode() < 200 || done.ResponseCode() >= 300) {
            Extensions::LogWarning(*self, "The AdChoices image of a native advert at {0} could not be downloaded ({1}).",
                                   location.Name(), done.HasError() ? engine::ToString(done.ErrorKind()) : "status");
            return;
        }
        const auto& bytes = done.Data();
        auto texture = DecodeAdChoicesImage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!texture) {
            Extensions::LogWarning(*self, "The AdChoices image of a native advert at {0} could not be decoded.", location.Name());
            return;
        }
        self->OnAdChoicesImage(location, owner, std::move(texture));
    });
}

// The image is stored on the advert, not on the record, so it travels along when ShowAd moves the
// advert. If it arrives before the show, ShowAd puts it on the view; if after, this method does.
void NativeFanWrapper::OnAdChoicesImage(const AdLocation& location, const std::shared_ptr<Advert>& advert,
                                        std::shared_ptr<engine::Texture2D> image) {
    advert->adChoices = std::move(image);
    // Already on a view: the badge appears now.
    NativeAdByLocationInfo& showing = showingAdsByLocation_.at(location);
    if (showing.NativeAd == advert && showing.AdObject) SetAdChoicesImage(showing);
}

void NativeFanWrapper::SetAdChoicesImage(NativeAdByLocationInfo& showing) {
    NativeAdObject* view = showing.AdObject.get();
    if (view == nullptr || !view->AdChoicesImage) return;
    const auto& texture = showing.NativeAd ? showing.NativeAd->adChoices : nullptr;
    // Without an image yet, the sprite is set to null, so a reused view does not keep the badge of
    // its previous advert.
    view->AdChoicesImage->SetSprite(texture ? engine::Sprite::Create(texture) : nullptr);
}

void NativeFanWrapper::RegisterAndSetAdObject(NativeAdByLocationInfo& showing) {
    NativeAdObject* view = showing.AdObject.get();
    // A copy of the shared_ptr, so the advert outlives this method even if a call below leads to
    // the record being erased.
    const std::shared_ptr<Advert> advert = showing.NativeAd;
    auto& ad = *advert->ad;
    ad.RegisterSceneObject(view->gameObject());
    ad.RegisterSceneObjectsForInteraction(ScreenRectOf(view->MediaView.get()), ScreenRectOf(view->CallToActionButton.get()),
                                          ScreenRectOf(view->IconImage.get()), nullptr);
    std::weak_ptr<Advert> weakAdvert = advert;
    // The view gets a release action holding a weak reference: it does not keep the advert alive,
    // and it does nothing once the advert is gone.
    view->Set(ad.AdvertiserName(), ad.SocialContext(), ad.Body(), ad.SponsoredTranslation(), ad.CallToAction(),
              ad.AdChoicesText(), [weakAdvert] {
                  if (auto bound = weakAdvert.lock()) bound->Release();
              });
}

engine::Ref<NativeAdObject> NativeFanWrapper::ShowAd(const AdLocation& location, engine::Ref<NativeAdObject> view) {
    if (!view) throw ArgumentNullException("adObject");
    auto showingFound = showingAdsByLocation_.find(location);
    if (showingFound == showingAdsByLocation_.end()) {
        Extensions::LogError(*this, "Location not configured: {0}.", location.Name());
        if (adImpressionFailed_.HasSubscribers()) adImpressionFailed_.Raise(*this, NativeAdEventArgs(location, std::string()));
        return {};
    }
    NativeAdByLocationInfo& showing = showingFound->second;
    // Checked before anything is erased, so a failed show leaves the advert already on screen in
    // place and returns an empty reference.
    if (!HasAvailableAd(location)) {
        if (adImpressionFailed_.HasSubscribers())
            adImpressionFailed_.Raise(*this,
                                      NativeAdEventArgs(location, showing.UniqueRequestId, GetLoadTime(showing), std::nullopt));
        return {};
    }
    // The advert shown before is released first (once, whichever of view and record goes first).
    showing.Erase();
    NativeAdByLocationInfo& prepared = preparedAdsByLocation_.at(location);
    // The record is filled before the view is registered with the SDK, because OnImpression and
    // OnClicked accept only the advert they find in it.
    showing.AdObject = view;
    showing.NativeAd = std::move(prepared.NativeAd);
    showing.LoadingStartTime = prepared.LoadingStartTime;
    showing.UniqueRequestId = prepared.UniqueRequestId;
    RegisterAndSetAdObject(showing);
    SetAdChoicesImage(showing);
    prepared.Available = false;
    // Raised last, when the view is complete and the prepared record no longer holds an advert; a
    // handler can therefore prepare the next one right here.
    SetAvailability(location, false);
    return view;
}

// Touches only the showing record, so an advert prepared for the location stays ready. Unknown
// locations and repeated calls have no effect.
void NativeFanWrapper::ClearAd(const AdLocation& location) {
    if (auto found = showingAdsByLocation_.find(location); found != showingAdsByLocation_.end()) found->second.Erase();
}

}  // namespace kl
