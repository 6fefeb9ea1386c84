/*
 * Keeps a number between two bounds and turns it into anchors for the fill and handle rectangles,
 * and turns pointer positions back into the number. Setters of the value and its limits go through
 * Set, which limits the value, redraws and then tells listeners; direction and rectangle setters
 * only redraw. Pointer presses and drags end in SetNormalizedValue, so they follow the same path
 * as calls from code.
 */
#include "platform/engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui/Canvas.h"

namespace engine {
namespace {

int AxisOf(Slider::Direction d) { return (d == Slider::Direction::LeftToRight || d == Slider::Direction::RightToLeft) ? 0 : 1; }
bool Reversed(Slider::Direction d) { return d == Slider::Direction::RightToLeft || d == Slider::Direction::TopToBottom; }
void SetAxis(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

}  // namespace

// The bounds are sorted first because std::clamp needs lo <= hi, while minValue_ may be set above
// maxValue_.
float Slider::Clamp(float value) const {
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    value = std::clamp(value, lo, hi);
    if (wholeNumbers_) value = std::round(value);
    return value;
}

void Slider::SetMinValue(float value) {
    // Setting the current value again pulls it inside the new limits; listeners hear of it only if
    // that moved it.
    minValue_ = value;
    Set(value_, true);
}
void Slider::SetMaxValue(float value) {
    maxValue_ = value;
    Set(value_, true);
}
void Slider::SetWholeNumbers(bool value) {
    wholeNumbers_ = value;
    Set(value_, true);
}
void Slider::SetValue(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

float Slider::normalizedValue() const {
    // Equal bounds would divide by zero. Swapped bounds still work: min 10, max 0 and value 7.5
    // give -2.5 / -10 = 0.25.
    if (maxValue_ == minValue_) return 0;
    return std::clamp((value_ - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float value) { SetValue(minValue_ + (maxValue_ - minValue_) * std::clamp(value, 0.0f, 1.0f)); }

void Slider::SetDirection(Direction value) {
    direction_ = value;
    UpdateVisuals();
}
void Slider::SetFillRect(RectTransform* rect) {
    fillRect_ = rect;
    UpdateVisuals();
}
void Slider::SetHandleRect(RectTransform* rect) {
    handleRect_ = rect;
    UpdateVisuals();
}

void Slider::Set(float value, bool notify) {
    float v = Clamp(value);
    bool changed = v != value_;
    value_ = v;
    // Runs even when the value is unchanged, since a new limit alone shifts the normalized place.
    // Listeners come last, so they find the value and the anchors already updated.
    UpdateVisuals();
    if (changed && notify) onValueChanged_.Invoke(value_);
}

void Slider::UpdateVisuals() {
    const int axis = AxisOf(direction_);
    const bool reversed = Reversed(direction_);
    const float nv = normalizedValue();
    if (RectTransform* fill = fillRect_.get()) {
        Vector2 lo{0, 0}, hi{1, 1};
        // With RightToLeft at 0.25 the fill spans 0.75 to 1 across and the full height.
        SetAxis(lo, axis, reversed ? 1 - nv : 0);
        SetAxis(hi, axis, reversed ? 1 : nv);
        fill->SetAnchors(lo, hi);
    }
    if (RectTransform* handle = handleRect_.get()) {
        Vector2 lo{0, 0}, hi{1, 1};
        float at = reversed ? 1 - nv : nv;
        // Equal anchors along the axis pin the handle to one point; across it they stay stretched
        // from 0 to 1.
        SetAxis(lo, axis, at);
        SetAxis(hi, axis, at);
        handle->SetAnchors(lo, hi);
    }
}

void Slider::SetFromPointer(const PointerEventData& eventData) {
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect_.get()) area = dynamic_cast<RectTransform*>(h->parent());
    if (area == nullptr) {
        if (RectTransform* f = fillRect_.get()) area = dynamic_cast<RectTransform*>(f->parent());
    }
    if (area == nullptr) area = ui::RectOf(gameObject());
    if (area == nullptr) return;
    Canvas* canvas = nullptr;
    // The nearest canvas at or above the area does the conversion from screen to world; without
    // one, the screen position serves as the world position.
    for (Transform* t = area; t != nullptr && canvas == nullptr; t = t->parent())
        canvas = t->gameObject()->GetComponent<Canvas>();
    Vector3 world{eventData.position.x, eventData.position.y, 0};
    if (canvas != nullptr && !canvas->ScreenToWorld(eventData.position, world)) return;
    Vector3 local = area->InverseTransformPoint(world);
    Rect r = area->rect();
    const int axis = AxisOf(direction_);
    float size = axis == 0 ? r.width : r.height;
    if (size <= 0) return;
    // Measured from the area's lower or left edge: local x 30 in a rect from -50 to 50 gives 80 /
    // 100 = 0.8, or 0.2 once reversed.
    float t = std::clamp(((axis == 0 ? local.x : local.y) - (axis == 0 ? r.xMin() : r.yMin())) / size, 0.0f, 1.0f);
    if (Reversed(direction_)) t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    if (isActiveAndEnabled() && IsInteractable()) SetFromPointer(eventData);
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (isActiveAndEnabled() && IsInteractable()) SetFromPointer(eventData);
}

// Without a threshold the handle can follow the pointer from its first small movement.
void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

}  // namespace engine
