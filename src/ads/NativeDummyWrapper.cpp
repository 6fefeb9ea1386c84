/*
 * Keeps a prepared flag and the currently filled view for each location, and tells subscribers
 * about each flag it stores. PrepareAd sets the flag, ShowAd fills the view and lowers the flag
 * again, and ClearAd takes the pictures off. Init has to run before the first show, or the views
 * get empty pictures.
 */
#include "ads/NativeDummyWrapper.h"

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "platform/engine/Resources.h"
#include "platform/engine/ui/Sprite.h"

namespace kl {
namespace {

// Shipped with the game: test builds fetch nothing from outside.
std::shared_ptr<engine::Texture2D> LoadSample(const char* path) { return engine::Resources::Load<engine::Texture2D>(path); }

}  // namespace

void NativeDummyWrapper::Init() {
    mediaTexture_ = LoadSample(MEDIA_TEXTURE_URL);
    iconTexture_ = LoadSample(ICON_TEXTURE_URL);
}

// Uses find rather than the index operator, so asking about an unknown location answers false
// without adding an entry.
bool NativeDummyWrapper::HasAvailableAd(const AdLocation& location) const {
    auto found = isLocationPrepared_.find(location);
    return found != isLocationPrepared_.end() && found->second;
}

// The flag is stored before the event is raised, so a handler that calls back in sees the new
// value. The event goes out even when the value has not changed; PrepareAd does its own check to
// avoid repeats.
void NativeDummyWrapper::SetNativeAvailability(const AdLocation& location, bool available) {
    isLocationPrepared_[location] = available;
    if (adAvailabilityChanged_.HasSubscribers())
        adAvailabilityChanged_.Raise(*this, AdAvailabilityChangedEventArgs(location, available));
}

void NativeDummyWrapper::PrepareAd(const AdLocation& location) {
    Extensions::Log(*this, "Prepare Ad - location: {0}", location.Name());
    if (!HasAvailableAd(location)) SetNativeAvailability(location, true);
}

// A picture that failed to load gives a null sprite, which also removes whatever the view showed
// before.
void NativeDummyWrapper::SetImages(NativeAdObject& view) const {
    if (view.IconImage) view.IconImage->SetSprite(iconTexture_ ? engine::Sprite::Create(iconTexture_) : nullptr);
    if (view.MediaView) view.MediaView->SetSprite(mediaTexture_ ? engine::Sprite::Create(mediaTexture_) : nullptr);
}

engine::Ref<NativeAdObject> NativeDummyWrapper::ShowAd(const AdLocation& location, engine::Ref<NativeAdObject> view) {
    if (!view) throw ArgumentNullException("adObject");
    view->Set(DUMMY_TITLE, DUMMY_SOCIAL, DUMMY_BODY, DUMMY_SPONSORED, DUMMY_CTA, DUMMY_AD_CHOICES);
    if (view->MediaView) view->MediaView->SetColor(engine::Color::white());
    SetImages(*view);
    SetNativeAvailability(location, false);
    showingAdsByLocation_[location] = view;
    return view;
}

void NativeDummyWrapper::ClearAd(const AdLocation& location) {
    auto found = showingAdsByLocation_.find(location);
    if (found == showingAdsByLocation_.end() || !found->second) return;
    // The entry stays in the map with an empty reference, so a second ClearAd returns early. The
    // local reference keeps the view alive while its sprites are removed; its texts are left as
    // they are.
    engine::Ref<NativeAdObject> view = std::exchange(found->second, {});
    if (view->MediaView) view->MediaView->SetSprite(nullptr);
    if (view->IconImage) view->IconImage->SetSprite(nullptr);
}

}  // namespace kl
