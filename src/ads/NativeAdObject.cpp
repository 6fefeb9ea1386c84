/*
 * Checks that the template has its required parts, writes a network's texts into the labels, and
 * holds the network's release action. Awake and Start do the checks, Set fills the view and may be
 * called again, and Dispose, also reached from OnDestroy, runs the action.
 */
#include "ads/NativeAdObject.h"

#include <utility>

#include "frame/ArgumentException.h"
#include "platform/engine/GameObject.h"

namespace kl {

void NativeAdObject::Set(const std::string& title, const std::string& social, const std::string& body,
                         const std::string& sponsored, const std::string& callToAction, const std::string& adChoicesText,
                         std::function<void()> onDestroy) {
    SetText(Title, title);
    SetText(SocialContext, social);
    SetText(Body, body);
    SetText(Sponsored, sponsored);
    if (CallToActionButton) {
        engine::Ref<engine::Text> label = CallToActionButton->gameObject()->GetComponentInChildren<engine::Text>(true);
        SetText(label, callToAction);
    }
    SetText(AdChoicesText, adChoicesText);
    // Without a new action the earlier one stays. A new one replaces it without running it, so
    // call Dispose first if the earlier advert must be released.
    if (onDestroy) onDestroyCallback_ = std::move(onDestroy);
}

void NativeAdObject::Dispose() {
    // The member is emptied before the call, so a Dispose from inside the action, or the later
    // OnDestroy, finds nothing to run.
    std::function<void()> release = std::exchange(onDestroyCallback_, nullptr);
    if (release) release();
}

void NativeAdObject::Awake() {
    CheckRequiredParts();
    if (!IconImage && !MediaView) throw ArgumentNullException("Icon and Media null");
}

void NativeAdObject::Start() {
    CheckRequiredParts();
    if (!IconImage && !MediaView) throw NullReferenceException("Advertiser Creative Asset (CoverImage or IconImage)");
}

void NativeAdObject::SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (label) label->SetText(text);
}

void NativeAdObject::CheckRequiredParts() const {
    if (!Title) throw ArgumentNullException("Title");
    if (!CallToActionButton) throw ArgumentNullException("CallToActionButton");
    if (!AdChoicesImage) throw ArgumentNullException("AdChoicesImage");
}

}  // namespace kl
