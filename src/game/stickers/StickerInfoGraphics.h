#pragma once
// The information popup of a tapped card: number, name, picture, page icon and name, rarity
// icon and name. Its close control starts the exit animation, whose end event calls the exit
// callback once and destroys the popup.

#include <functional>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace game {

class StickerDataAsset;

class StickerInfoGraphics : public engine::Behaviour {
public:
    static constexpr int EXIT_TRIGGER = engine::Animator::StringToHash("Exit");

    // Set by the template.
    engine::Ref<engine::Text> stickerId;
    engine::Ref<engine::Text> stickerName;
    engine::Ref<engine::Text> pageName;
    engine::Ref<engine::Text> rarityName;
    engine::Ref<engine::Image> stickerImage;
    engine::Ref<engine::Image> pageIcon;
    engine::Ref<engine::Image> rarityIcon;

    std::function<void()> onExitAnimationEnded;

    // Fills the popup; the pictures arrive later, in a fixed order.
    void Init(std::shared_ptr<StickerDataAsset> sticker, std::function<void()> exitCallback);
    // Bound to the close control: plays the exit animation.
    void Close();
    // The exit animation's end event.
    void OnExitAnimationEnded();

    bool IsClosing() const { return closing_; }

private:
    bool closing_ = false;
    bool ended_ = false;
};

}  // namespace game
