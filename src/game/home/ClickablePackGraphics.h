#pragma once
// One closed pack on the home screen's table. A tap opens it: the pack pops out ("Hide") and the
// controller asks the server; when the pop-out has ended the pack hands the pack-opening area
// what to do once the opening has been shown (the pack goes) or has failed (the pack comes back,
// "Show"). A premium pack the server has not credited yet shows its load indicator, and a tap
// only asks for that credit. A tap while the area is busy with another pack does nothing.

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/ui/Sprite.h"

namespace game {

class PackAreaGraphics;
class StickerPackController;

class ClickablePackGraphics : public engine::Behaviour {
public:
    static constexpr int HIDE_TRIGGER = engine::Animator::StringToHash("Hide");
    static constexpr int SHOW_TRIGGER = engine::Animator::StringToHash("Show");

    // Set by the template (the indicator hidden there).
    engine::Ref<engine::GameObject> loadIndicator;
    std::shared_ptr<engine::Sprite> freePicture;
    std::shared_ptr<engine::Sprite> premiumPicture;

    void Awake() override;
    void Init(std::shared_ptr<StickerPackController> controller, engine::GameObject* packAreaObject, bool isFree);

    bool IsFree() const { return isFree_; }
    bool IsSynchronized() const;
    void SetSynchronized(bool synchronized);
    // Lying on the table, not being opened and not about to go.
    bool IsResting() const { return !poppedOut_ && !leaving_; }
    // Opened and shown: it goes at the end of the frame.
    bool IsLeaving() const { return leaving_; }

    // Bound to the pack's tap.
    void OnPackageClicked();
    // The end event of the pop-out animation.
    void OnPopOutAnimationCompleted();
    void OnPackageOpeningCompleted();
    void OnPackageOpeningCancelled();

private:
    std::shared_ptr<StickerPackController> stickerPackController_;
    engine::Ref<engine::Animator> animator_;
    engine::Ref<PackAreaGraphics> packArea_;
    bool isFree_ = false;
    bool poppedOut_ = false;
    bool leaving_ = false;
};

}  // namespace game
