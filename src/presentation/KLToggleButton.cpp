/*
 * Shows a toggle's on/off state on its target image, by sprite or by tint. Start captures the off
 * sprite, then hooks the change listener, which redraws through UpdateVisual from then on.
 */
#include "presentation/KLToggleButton.h"

#include <string>

#include "frame/KLDebug.h"
#include "platform/engine/ui/Image.h"

namespace kl {

void KLToggleButton::Start() {
    engine::Toggle::Start();
    if (engine::Image* target = image()) {
        // Must be read before the first UpdateVisual, which may replace it with the pressed
        // sprite.
        normalSprite_ = target->sprite();
    } else {
        reported_ = true;
        KLDebug::LogError("[KLToggleButton] " + name() + ": the target graphic is not an image; its state is not shown");
    }
    onValueChanged().AddListener(this, &KLToggleButton::OnToggleChanged);
    SetIsOn(defaulValue);
    // Draws once directly, so the image is right even if setting the start value changed nothing
    // and raised no event.
    UpdateVisual();
}

void KLToggleButton::OnToggleChanged(bool) { UpdateVisual(); }

void KLToggleButton::UpdateVisual() {
    engine::Image* target = image();
    if (target == nullptr) return;
    switch (transition()) {
        case Transition::SpriteSwap:
            target->SetSprite(isOn() ? spriteState().pressedSprite : normalSprite_);
            return;
        case Transition::ColorTint:
            target->SetColor(isOn() ? colors().pressedColor : colors().normalColor);
            return;
        default:
            if (!reported_) {
                reported_ = true;
                KLDebug::LogError("[KLToggleButton] " + name() +
                                  ": only sprite swap and colour tint transitions can show the state");
            }
            return;
    }
}

}  // namespace kl
