#pragma once
// A control that reports clicks (a press and a release over it, without a drag in between),
// and also the press and the release themselves. Clicks and presses count only while it is
// interactable; every press reported is followed by its release.

#include "platform/engine/ui/Selectable.h"
#include "platform/engine/ui/UIEvent.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
public:
    UIEvent<>& onClick() { return onClick_; }
    // The pointer went down on it.
    UIEvent<>& onPress() { return onPress_; }
    // The pointer that pressed it went up (wherever it was, click or not).
    UIEvent<>& onRelease() { return onRelease_; }

    // Clicks it as the pointer would (nothing when not interactable).
    void Press();

    void OnPointerClick(PointerEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;

private:
    UIEvent<> onClick_;
    UIEvent<> onPress_;
    UIEvent<> onRelease_;
    bool pressed_ = false;
};

}  // namespace engine
