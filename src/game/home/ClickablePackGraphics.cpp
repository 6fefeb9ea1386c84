/*
 * Takes one pack from tap to opening. A tap reserves the pack area, starts the pop-out and sends
 * the claim; the end of the pop-out gives the area two callbacks, one that destroys the pack and
 * one that makes it tappable again.
 */
#include "game/home/ClickablePackGraphics.h"

#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "game/home/PackAreaGraphics.h"
#include "game/home/StickerPackController.h"
#include "game/server/IGameServerClient.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/animation/AnimationEvents.h"
#include "platform/engine/ui/Image.h"

namespace game {
namespace {

// Runs during static initialisation, binding the event name in the animation to the method.
const bool REGISTERED =
    engine::AnimationEvents::Register("OnPopOutAnimationCompleted", &ClickablePackGraphics::OnPopOutAnimationCompleted);

}  // namespace

void ClickablePackGraphics::Awake() {
    (void)REGISTERED;
    animator_ = GetComponent<engine::Animator>();
}

void ClickablePackGraphics::Init(std::shared_ptr<StickerPackController> controller, engine::GameObject* packAreaObject,
                                 bool isFree) {
    stickerPackController_ = std::move(controller);
    packArea_ = packAreaObject ? packAreaObject->GetComponent<PackAreaGraphics>() : nullptr;
    isFree_ = isFree;
    const std::shared_ptr<engine::Sprite>& picture = isFree ? freePicture : premiumPicture;
    if (auto* image = GetComponent<engine::Image>(); image != nullptr && picture) image->SetSprite(picture);
}

// The indicator's active state is the only record of the credit; a pack without an indicator
// counts as synchronized.
bool ClickablePackGraphics::IsSynchronized() const { return !loadIndicator || !loadIndicator->activeSelf(); }

void ClickablePackGraphics::SetSynchronized(bool synchronized) {
    if (loadIndicator) loadIndicator->SetActive(!synchronized);
}

void ClickablePackGraphics::OnPackageClicked() {
    if (!IsResting()) return;
    if (!IsSynchronized()) {
        // Not credited yet: ask for the credit; the indicator goes when it arrives.
        if (auto server = kl::GameServices::GetService<IGameServerClient>()) server->SyncPremiumPacksWithServer();
        return;
    }
    if (!stickerPackController_ || !packArea_) return;
    auto* image = GetComponent<engine::Image>();
    // One pack at a time: the area takes this one only when it is idle.
    if (!packArea_->BeginOpening(image ? image->sprite() : nullptr)) return;
    // Must be set before the branch below: without an animator the completion handler runs at
    // once, and it returns early while this is false.
    poppedOut_ = true;
    if (animator_) {
        animator_->SetTrigger(HIDE_TRIGGER);
    } else {
        OnPopOutAnimationCompleted();
    }
    if (isFree_) {
        stickerPackController_->ClaimFreePack();
    } else {
        stickerPackController_->ClaimPremiumPack();
    }
}

void ClickablePackGraphics::OnPopOutAnimationCompleted() {
    if (!poppedOut_ || !packArea_) return;
    // The area may call back after this pack is destroyed; the Ref turns such a call into a no-op.
    engine::Ref<ClickablePackGraphics> self(this);
    packArea_->ClaimPackageOpening(
        [self] {
            if (self) self->OnPackageOpeningCompleted();
        },
        [self] {
            if (self) self->OnPackageOpeningCancelled();
        });
}

void ClickablePackGraphics::OnPackageOpeningCompleted() {
    // poppedOut_ stays true as well; this flag tells a pack that is going from one still being
    // opened.
    leaving_ = true;
    engine::Destroy(gameObject());
}

void ClickablePackGraphics::OnPackageOpeningCancelled() {
    // Makes the pack resting again, so the next tap can repeat the whole sequence.
    poppedOut_ = false;
    if (animator_) animator_->SetTrigger(SHOW_TRIGGER);
}

}  // namespace game
