/*
 * Runs a sticker card: Init fills it from its asset, and a tap takes it through Resting, Focusing,
 * ShowingInfo, Returning and back to Resting. Each stage is started by the end of the one before:
 * the animation's end event starts the move out, arrival opens the popup, its closing starts the
 * move back, and that arrival calls AnimateStop. The entry points check state_ first, so repeated
 * or late events are ignored. AbandonFocus cuts the sequence short at whatever stage it has
 * reached.
 */
#include "game/stickers/ExpansiveStickerBehaviour.h"

#include <algorithm>
#include <cmath>

#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "game/GameUi.h"
#include "game/boot/ITouchLocker.h"
#include "game/stickers/StickerDataAsset.h"
#include "game/stickers/StickerGraphics.h"
#include "game/stickers/StickerInfoGraphics.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/animation/AnimationEvents.h"
#include "platform/engine/ui/Screen.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/sdk/automation/AutomationTag.h"

namespace game {
namespace {

// Run for its side effect during static initialisation: it binds the event name to the method that
// starts the move to the spotlight.
const bool REGISTERED =
    engine::AnimationEvents::Register("OnLabelsHideAnimationEnded", &ExpansiveStickerBehaviour::OnLabelsHideAnimationEnded);

// Arrival is a tolerance and not equality, because float steps may never land exactly on the
// target.
constexpr float ARRIVED_DISTANCE = 0.1f;

engine::Vector2 Flat(engine::Vector3 v) { return {v.x, v.y}; }

async::Task<void> ShowRarityIcon(engine::Ref<ExpansiveStickerBehaviour> card, Rarity rarity, std::uint64_t generation,
                                 const std::uint64_t* current) {
    auto load = RarityLevel::GetRarityIcon(rarity);
    std::shared_ptr<engine::Sprite> icon = co_await load;
    // The card may be gone or initialised again by the time the icon arrives. The card is tested
    // first because current points into it and may be read only while it lives. After two quick
    // calls of Init, the first load carries generation 1, finds 2 and drops its icon.
    if (!card || *current != generation || !card->rarityIcon) co_return;
    ui::SetIcon(card->rarityIcon.get(), std::move(icon));
}

}  // namespace

void ExpansiveStickerBehaviour::Init(std::shared_ptr<StickerDataAsset> stickerAsset, bool showLabels, bool isNewSticker) {
    (void)REGISTERED;
    sticker = std::move(stickerAsset);
    labelsShown_ = showLabels;
    if (stickerObject) {
        if (auto* graphics = stickerObject->GetComponent<StickerGraphics>()) graphics->Init(sticker);
    }
    cachedTransform = transform();
    if (newTag) newTag->SetActive(showLabels && isNewSticker);
    const std::int32_t id = sticker ? sticker->Id : 0;
    if (idLabel) {
        idLabel->SetEnabled(showLabels);
        idLabel->SetText(kl::Extensions::FormatInvariant("#{0}", id));
    }
    // The spotlight is taken again at each tap: the screen may have changed since.
    spotlightPosition = {static_cast<float>(engine::Screen::width() / 2), static_cast<float>(engine::Screen::height() / 2)};
    animator = GetComponent<engine::Animator>();
    gameObject()->GetOrAddComponent<sdk::automation::AutomationTag>()->uniqueTag =
        kl::Extensions::FormatInvariant("GluedSticker_{0}", id);

    const Rarity rarity = sticker ? sticker->RarityLevel : Rarity::None;
    // Adding 1 puts None at index 0. The clamp keeps a rarity outside the known range within the
    // six frames: a value of 7 would give 8 and is held at 5.
    const auto frameIndex = static_cast<std::size_t>(std::clamp(static_cast<int>(rarity) + 1, 0, 5));
    if (frameImage && rarityFrames[frameIndex]) frameImage->SetSprite(rarityFrames[frameIndex]);
    if (rarityIcon) {
        // Cleared first, so a card used again does not show the previous sticker's icon while the
        // new one loads. Init does not wait for that load.
        ui::SetIcon(rarityIcon.get(), nullptr);
        const std::uint64_t generation = ++iconGeneration_;
        if (sticker) ShowRarityIcon(engine::Ref<ExpansiveStickerBehaviour>(this), rarity, generation, &iconGeneration_);
    }
}

void ExpansiveStickerBehaviour::ShowLabels() {
    if (animator) animator->SetTrigger(SHOW_LABELS_TRIGGER);
}

void ExpansiveStickerBehaviour::HideLabels() {
    if (animator) animator->SetTrigger(HIDE_LABELS_TRIGGER);
}

void ExpansiveStickerBehaviour::OnClicked() {
    // One sequence at a time: a tap while the card travels or shows its popup does nothing.
    if (state_ != FocusState::Resting || !sticker) return;
    if (!animator) animator = GetComponent<engine::Animator>();
    // Checked before the state changes or touch is locked, so a card that cannot animate stays at
    // rest and holds nothing.
    if (!animator) {
        kl::Extensions::LogError(*this, "The card has no animator to focus with");
        return;
    }
    state_ = FocusState::Focusing;
    animator->SetTrigger(EXPANSIVE_IN_TRIGGER);
    // Taken before the card moves: both the trip back and AbandonFocus return the card to this
    // point.
    startPosition = Flat(transform()->position());
    spotlightPosition = {static_cast<float>(engine::Screen::width() / 2), static_cast<float>(engine::Screen::height() / 2)};
    SetFocusSorting(true);
    LockTouch();
}

void ExpansiveStickerBehaviour::OnLabelsHideAnimationEnded() {
    // An end event that comes after AbandonFocus finds the card Resting and starts no move.
    if (state_ != FocusState::Focusing) return;
    move_ = StartCoroutine(MoveToPosition(spotlightPosition, [this] { ShowStickerInfo(); }));
}

engine::Routine ExpansiveStickerBehaviour::MoveToPosition(engine::Vector2 target, std::function<void()> completion) {
    const float seconds = focusAnimationDuration / 1000.f;
    const float distance = engine::Vector2::Distance(Flat(transform()->position()), target);
    // Every move takes about the same time whatever its length; no duration means at once.
    const float speed = seconds > 0 ? distance / seconds : INFINITY;
    while (true) {
        const engine::Vector2 at = Flat(transform()->position());
        const float left = engine::Vector2::Distance(at, target);
        // Tested before the division by left below, which therefore never divides by zero. The
        // completion runs inside this routine, on the pass that finds the card in place.
        if (left <= ARRIVED_DISTANCE) {
            completion();
            co_return;
        }
        // Capping the step at the remaining distance keeps a long frame from carrying the card
        // past its target.
        const float step = std::min(left, speed * static_cast<float>(engine::Time::deltaTime()));
        const engine::Vector2 next = at + (target - at) * (step / left);
        transform()->SetPosition({next.x, next.y, 0});
        co_await engine::WaitForEndOfFrame{};
    }
}

void ExpansiveStickerBehaviour::ShowStickerInfo() {
    ReleaseTouch();
    // Set before the early exits below, because MoveStickerToOriginalPosition acts only in
    // ShowingInfo; in another state the card would stay in the spotlight.
    state_ = FocusState::ShowingInfo;
    if (animator) animator->SetTrigger(ROTATION_END_TRIGGER);
    if (stickerObject) stickerObject->SetActive(false);
    if (!stickerInfoTemplate) {
        kl::Extensions::LogError(*this, "No information popup template; the card goes back");
        MoveStickerToOriginalPosition();
        return;
    }
    engine::GameObject* popup = engine::Instantiate(*stickerInfoTemplate);
    popup_ = popup;
    auto* info = popup->GetComponent<StickerInfoGraphics>();
    if (info == nullptr) {
        kl::Extensions::LogError(*this, "The information popup template has no StickerInfoGraphics");
        engine::Destroy(popup);
        MoveStickerToOriginalPosition();
        return;
    }
    engine::Ref<ExpansiveStickerBehaviour> self(this);
    info->Init(sticker, [self] {
        // The card may have gone while its popup was open.
        if (self) self->MoveStickerToOriginalPosition();
    });
}

void ExpansiveStickerBehaviour::MoveStickerToOriginalPosition() {
    // Only the first call starts the trip back; a second one finds Returning and does nothing.
    if (state_ != FocusState::ShowingInfo) return;
    popup_ = nullptr;
    state_ = FocusState::Returning;
    LockTouch();
    if (stickerObject) stickerObject->SetActive(true);
    if (animator) animator->SetTrigger(EXPANSIVE_OUT_TRIGGER);
    move_ = StartCoroutine(MoveToPosition(startPosition, [this] { AnimateStop(); }));
}

void ExpansiveStickerBehaviour::AnimateStop() {
    ReleaseTouch();
    state_ = FocusState::Resting;
    // The raised sorting is dropped only on arrival, so the card stays above its screen for the
    // whole way back.
    SetFocusSorting(false);
    if (animator) {
        animator->SetTrigger(ROTATION_END_TRIGGER);
        // A card whose labels were hidden (a glued sticker) keeps them hidden.
        if (labelsShown_) animator->SetTrigger(SHOW_LABELS_TRIGGER);
    }
}

void ExpansiveStickerBehaviour::LockTouch() {
    if (!touchLocker_) touchLocker_ = kl::GameServices::GetService<ITouchLocker>();
    if (touchLocker_) touchLocker_->LockTouch();
    holdsLock_ = true;
}

void ExpansiveStickerBehaviour::ReleaseTouch() {
    // The flag pairs each release with a lock taken here. AbandonFocus can therefore call this
    // while the popup is open, when touch is already free, without an extra ReleaseTouch on the
    // locker.
    if (!holdsLock_) return;
    holdsLock_ = false;
    if (touchLocker_) touchLocker_->ReleaseTouch();
}

void ExpansiveStickerBehaviour::SetFocusSorting(bool on) {
    if (auto* canvas = GetComponent<engine::Canvas>()) {
        canvas->SetOverrideSorting(on);
        canvas->SetSortingOrder(on ? FOCUS_SORTING_ORDER : 0);
    }
}

void ExpansiveStickerBehaviour::AbandonFocus() {
    // Disabling and then destroying a card gets here twice; the second call finds it at rest and
    // leaves its position alone.
    if (state_ == FocusState::Resting) return;
    ReleaseTouch();
    if (popup_) engine::Destroy(popup_.get());
    popup_ = nullptr;
    // The move is stopped before the card is put back, so no later step drags it away again and
    // its completion does not run.
    if (move_.IsRunning()) StopCoroutine(move_);
    if (stickerObject) stickerObject->SetActive(true);
    transform()->SetPosition({startPosition.x, startPosition.y, 0});
    SetFocusSorting(false);
    state_ = FocusState::Resting;
    if (animator) animator->Rebind();
}

void ExpansiveStickerBehaviour::OnDisable() { AbandonFocus(); }

void ExpansiveStickerBehaviour::OnDestroy() { AbandonFocus(); }

}  // namespace game
