/*
 * Turns pointer callbacks into click, press and release events, with pressed_ pairing each release
 * with a reported press.
 */
#include "platform/engine/ui/Button.h"

namespace engine {

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick_.Invoke();
}

void Button::OnPointerClick(PointerEventData& eventData) {
    (void)eventData;
    Press();
}

void Button::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    pressed_ = true;
    onPress_.Invoke();
}

void Button::OnPointerUp(PointerEventData& eventData) {
    Selectable::OnPointerUp(eventData);
    // Interactability is not checked here, so a button disabled while held still reports its
    // release.
    if (!pressed_) return;
    pressed_ = false;
    onRelease_.Invoke();
}

}  // namespace engine
