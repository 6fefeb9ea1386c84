#pragma once
// Clipping of a subtree to an element's rectangle. RectMask2D clips without drawing anything;
// Mask clips to the Image on its object (its rectangle; showMaskGraphic draws that image or
// not). Clipped parts are neither drawn nor hit by the pointer. Rectangles are clipped as their
// screen-space boxes.

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Rect.h"

namespace engine {

class Camera;

class RectMask2D : public Behaviour {
public:
    // The clipping box in screen pixels.
    Rect ScreenRect() const;
};

class Mask : public Behaviour {
public:
    bool showMaskGraphic() const { return showMaskGraphic_; }
    void SetShowMaskGraphic(bool value) { showMaskGraphic_ = value; }
    Rect ScreenRect() const;

private:
    bool showMaskGraphic_ = true;
};

namespace ui {
// The screen box that the masks above go (excluded) clip it to; false when nothing clips.
bool ClipRectOf(const GameObject* go, Rect& clip);
}  // namespace ui

}  // namespace engine
