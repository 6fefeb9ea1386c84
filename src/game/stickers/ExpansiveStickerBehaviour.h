#pragma once
// The sticker card: a face-up sticker in its rarity's frame that the player taps to see it
// enlarged. The focus sequence: the tap locks touch and the card grows ("ExpansiveIn"); the
// animation's end event sends it to the spotlight (the screen's centre at the tap); there touch
// comes back and the information popup opens; when the popup has closed touch is locked again
// while the card travels back, then released.
//
// The card owns what its sequence takes: a lock it holds is released and an open popup closed
// when the card is disabled or destroyed (a page taken down, a glue reverted, a scene left), so
// touch never stays locked behind a card that is gone.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Vector.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace game {

class StickerDataAsset;
class ITouchLocker;

class ExpansiveStickerBehaviour : public engine::Behaviour {
public:
    static constexpr int SHOW_LABELS_TRIGGER = engine::Animator::StringToHash("ShowLabels");
    static constexpr int HIDE_LABELS_TRIGGER = engine::Animator::StringToHash("HideLabels");
    static constexpr int EXPANSIVE_OUT_TRIGGER = engine::Animator::StringToHash("ExpansiveOut");
    static constexpr int ROTATION_END_TRIGGER = engine::Animator::StringToHash("RotationEnd");
    static constexpr int EXPANSIVE_IN_TRIGGER = engine::Animator::StringToHash("ExpansiveIn");
    // While it travels and rests in the spotlight the card is drawn above its screen.
    static constexpr int FOCUS_SORTING_ORDER = 900;
    static constexpr float DEFAULT_FOCUS_ANIMATION_DURATION = 300;

    enum class FocusState { Resting, Focusing, ShowingInfo, Returning };

    // Set by the template.
    engine::Ref<engine::GameObject> stickerObject;
    std::shared_ptr<engine::Prefab> stickerInfoTemplate;
    engine::Ref<engine::GameObject> newTag;
    engine::Ref<engine::Text> idLabel;
    // The frame drawn in the sticker's rarity (indexed by rarity + 1, None first) and the
    // rarity's icon.
    engine::Ref<engine::Image> frameImage;
    std::array<std::shared_ptr<engine::Sprite>, 6> rarityFrames;
    engine::Ref<engine::Image> rarityIcon;
    // Milliseconds of each move of the card.
    float focusAnimationDuration = DEFAULT_FOCUS_ANIMATION_DURATION;

    // Set by Init and the focus sequence.
    std::shared_ptr<StickerDataAsset> sticker;
    engine::Vector2 spotlightPosition{};
    engine::Vector2 startPosition{};
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Transform> cachedTransform;

    void Init(std::shared_ptr<StickerDataAsset> sticker, bool showLabels, bool isNewSticker);
    void ShowLabels();
    void HideLabels();
    // Bound to the card's tap.
    void OnClicked();
    // The end event of the card's focus animation.
    void OnLabelsHideAnimationEnded();

    FocusState focusState() const { return state_; }
    bool HoldsTouchLock() const { return holdsLock_; }
    // The open information popup, or null.
    engine::GameObject* infoPopup() const { return popup_.get(); }

    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Routine MoveToPosition(engine::Vector2 target, std::function<void()> completion);
    void ShowStickerInfo();
    void MoveStickerToOriginalPosition();
    void AnimateStop();

    void LockTouch();
    void ReleaseTouch();
    void SetFocusSorting(bool on);
    // Back at rest where the sequence started, nothing held.
    void AbandonFocus();

    FocusState state_ = FocusState::Resting;
    bool labelsShown_ = false;
    bool holdsLock_ = false;
    std::shared_ptr<ITouchLocker> touchLocker_;
    engine::Ref<engine::GameObject> popup_;
    engine::Coroutine move_;
    std::uint64_t iconGeneration_ = 0;
};

}  // namespace game
