#pragma once
// The base of controls (Button, Toggle, Slider): interactable or not, with a visual state
// (normal, highlighted while the pointer is over it, pressed, disabled) shown on its target
// graphic by a colour tint or a sprite swap.
//
// A control is interactable when its own flag is on and every canvas group above it allows
// interaction; a control that is not still blocks the pointer but does nothing.

#include <memory>
#include <string>

#include "platform/engine/input/EventHandlers.h"
#include "platform/engine/ui/Color.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/Sprite.h"

namespace engine {

class Image;

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
    Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
    bool operator==(const ColorBlock&) const = default;
};

struct SpriteState {
    std::shared_ptr<Sprite> highlightedSprite;
    std::shared_ptr<Sprite> pressedSprite;
    std::shared_ptr<Sprite> selectedSprite;
    std::shared_ptr<Sprite> disabledSprite;
};

class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    // Animation transitions are left to the object's animator (nothing is applied here).
    enum class Transition { None, ColorTint, SpriteSwap, Animation };
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

    bool interactable() const { return interactable_; }
    void SetInteractable(bool value);
    // The own flag and the canvas groups, while active and enabled.
    bool IsInteractable() const;

    Transition transition() const { return transition_; }
    void SetTransition(Transition value);
    const ColorBlock& colors() const { return colors_; }
    void SetColors(const ColorBlock& value);
    const SpriteState& spriteState() const { return spriteState_; }
    void SetSpriteState(SpriteState value);
    // When none was set, the first Graphic on the object (taken when it wakes).
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* graphic);
    // targetGraphic() as an Image, or nullptr.
    Image* image() const;

    SelectionState currentSelectionState() const;
    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // Re-shows the state when canvas groups changed interactability.
    void LateUpdate() override;

protected:
    // Shows the state on the target graphic (colour tint, sprite swap).
    virtual void DoStateTransition(SelectionState state, bool instant);
    void RefreshState();

private:
    bool interactable_ = true;
    Transition transition_ = Transition::ColorTint;
    ColorBlock colors_;
    SpriteState spriteState_;
    mutable Ref<Graphic> targetGraphic_;
    bool targetSet_ = false;
    bool pointerInside_ = false;
    bool pointerDown_ = false;
    int shownState_ = -1;
};

}  // namespace engine
