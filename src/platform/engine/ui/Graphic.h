#pragma once
// The base of drawn UI elements (Image, RawImage, Text). A graphic lives on an object with a
// rect transform under a Canvas; it is drawn in hierarchy order (parents before children,
// siblings in order) and, when raycastTarget, it is hit by the pointer inside its rectangle.
//
// The colour drawn is color() times tintColor() (what controls show their state with), with
// the alpha also times alphaMultiplier() (what toggles fade) and the canvas groups' alpha.

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Color.h"
#include "platform/engine/ui/RectTransform.h"

namespace engine {

class Camera;
class Canvas;

class Graphic : public Behaviour {
public:
    Color color() const { return color_; }
    void SetColor(Color value) { color_ = value; }
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool value) { raycastTarget_ = value; }
    float alphaMultiplier() const { return alphaMultiplier_; }
    void SetAlphaMultiplier(float value) { alphaMultiplier_ = value; }
    // A colour multiplied over color(), which controls use for their state (colour tint).
    Color tintColor() const { return tint_; }
    void SetTintColor(Color value) { tint_ = value; }

    // nullptr when the object's transform is a plain one (the graphic is then neither drawn
    // nor hit; logged once when it wakes).
    RectTransform* rectTransform() const;
    // The nearest enabled canvas on this object or above it.
    Canvas* canvas() const;

    // The point (screen pixels) hits this graphic: inside its rectangle, and let through by
    // every mask and canvas group above it. Active and enabled state is the caller's test.
    virtual bool Raycast(Vector2 screenPoint, const Camera* eventCamera) const;

    // The colour with the groups' alpha, as drawn.
    Color EffectiveColor() const;
    // Preferred size for layout (0 unless the kind knows better).
    virtual Vector2 PreferredSize() const { return {}; }

    void Awake() override;

protected:
    // Sets what the preferred size comes from; a change marks the object for the layout phase.
    template <class T>
    void SetSizing(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        detail::MarkLayoutChanged(gameObject());
    }

private:
    Color color_ = Color::white();
    bool raycastTarget_ = true;
    float alphaMultiplier_ = 1;
    Color tint_ = Color::white();
};

}  // namespace engine
