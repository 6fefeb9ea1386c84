/*
 * Reduces the pointer flags, the control's own switch and the canvas groups above it to one state,
 * and shows that state on the target graphic. Events and setters change a field and call
 * RefreshState, which acts only when the state differs from shownState_. A shownState_ of -1 means
 * nothing valid is shown, and setters that alter the look reset it to force a redraw. LateUpdate
 * repeats the check for changes that reach the control without an event.
 */
#include "platform/engine/ui/Selectable.h"

#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"

namespace engine {

Graphic* Selectable::targetGraphic() const {
    // Looks the graphic up on first need and keeps it. targetSet_ tells an explicit null from one
    // not chosen yet: after SetTargetGraphic(nullptr) no graphic is searched for.
    if (!targetSet_ && !targetGraphic_ && gameObject() != nullptr) targetGraphic_ = GetComponent<Graphic>();
    return targetGraphic_.get();
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    targetGraphic_ = graphic;
    targetSet_ = true;
    // The new graphic has not been given the current state yet, so the unchanged state must be
    // applied again.
    shownState_ = -1;
    RefreshState();
}

Image* Selectable::image() const { return dynamic_cast<Image*>(targetGraphic()); }

void Selectable::SetInteractable(bool value) {
    // shownState_ is left alone here: if the switch changes the state, RefreshState notices by
    // itself.
    interactable_ = value;
    RefreshState();
}

// Whether the component is enabled is not part of this test; RefreshState checks that separately.
bool Selectable::IsInteractable() const {
    return interactable_ && gameObject() != nullptr && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::SetTransition(Transition value) {
    transition_ = value;
    shownState_ = -1;
    RefreshState();
}

void Selectable::SetColors(const ColorBlock& value) {
    colors_ = value;
    shownState_ = -1;
    RefreshState();
}

void Selectable::SetSpriteState(SpriteState value) {
    spriteState_ = std::move(value);
    shownState_ = -1;
    RefreshState();
}

// The order sets the priority. Disabled hides any pointer state, and a press still shows as
// Pressed after the pointer has slid off the control.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_) return SelectionState::Pressed;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

// Applies the look at once, whatever instant says. Without a target graphic it does nothing.
void Selectable::DoStateTransition(SelectionState state, bool instant) {
    (void)instant;
    Graphic* target = targetGraphic();
    if (target == nullptr) return;
    switch (transition_) {
        case Transition::ColorTint: {
            // The starting value serves Normal, which therefore sets nothing in the switch.
            Color c = colors_.normalColor;
            switch (state) {
                case SelectionState::Highlighted:
                    c = colors_.highlightedColor;
                    break;
                case SelectionState::Pressed:
                    c = colors_.pressedColor;
                    break;
                case SelectionState::Selected:
                    c = colors_.selectedColor;
                    break;
                case SelectionState::Disabled:
                    c = colors_.disabledColor;
                    break;
                case SelectionState::Normal:
                    break;
            }
            target->SetTintColor(c * colors_.colorMultiplier);
            break;
        }
        case Transition::SpriteSwap: {
            auto* img = dynamic_cast<Image*>(target);
            // Sprites can be swapped only on an Image; another kind of graphic is left as it is.
            if (img == nullptr) break;
            // Stays null for Normal, and for a state whose sprite was not given, so no override
            // sprite is passed on then.
            std::shared_ptr<Sprite> s;
            switch (state) {
                case SelectionState::Highlighted:
                    s = spriteState_.highlightedSprite;
                    break;
                case SelectionState::Pressed:
                    s = spriteState_.pressedSprite;
                    break;
                case SelectionState::Selected:
                    s = spriteState_.selectedSprite;
                    break;
                case SelectionState::Disabled:
                    s = spriteState_.disabledSprite;
                    break;
                case SelectionState::Normal:
                    break;
            }
            img->SetOverrideSprite(std::move(s));
            break;
        }
        case Transition::None:
        case Transition::Animation:
            break;
    }
}

void Selectable::RefreshState() {
    // A disabled control keeps the look OnDisable gave it; changes made meanwhile show up when
    // OnEnable refreshes.
    if (!isActiveAndEnabled()) return;
    auto state = currentSelectionState();
    // Makes repeated calls cheap and keeps DoStateTransition to real changes, which matters
    // because LateUpdate calls this on each frame.
    if (static_cast<int>(state) == shownState_) return;
    shownState_ = static_cast<int>(state);
    DoStateTransition(state, false);
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    (void)eventData;
    // Recorded even while the control is not interactable. If it becomes interactable during the
    // press, it then shows as Pressed.
    pointerDown_ = true;
    RefreshState();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    (void)eventData;
    pointerDown_ = false;
    RefreshState();
}

void Selectable::OnPointerEnter(PointerEventData& eventData) {
    (void)eventData;
    pointerInside_ = true;
    RefreshState();
}

void Selectable::OnPointerExit(PointerEventData& eventData) {
    (void)eventData;
    pointerInside_ = false;
    RefreshState();
}

// Called for its side effect: it picks the default graphic now rather than at the first state
// change.
void Selectable::Awake() { (void)targetGraphic(); }

void Selectable::OnEnable() {
    // OnDisable left the normal look, which may not fit the present state, so it is applied
    // afresh.
    shownState_ = -1;
    RefreshState();
}

void Selectable::OnDisable() {
    // Cleared here so that a press or hover from before does not reappear when the control is
    // enabled again.
    pointerDown_ = false;
    pointerInside_ = false;
    shownState_ = -1;
    // Called directly because RefreshState returns early for a disabled control. The graphic goes
    // back to its normal look even if the control is not interactable.
    DoStateTransition(SelectionState::Normal, true);
}

void Selectable::LateUpdate() { RefreshState(); }

}  // namespace engine
