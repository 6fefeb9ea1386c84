/*
 * Moves a content rectangle under a viewport by writing its anchored position. Edge checks are
 * done in the viewport's local space: ContentBounds and ViewBounds give two boxes, and
 * CalculateOffset turns them into the shift that would bring the content back inside. The drag
 * handlers place the content from the values stored at drag start, while LateUpdate does the
 * inertia, spring and clamping once the drag is over. LateUpdate ends with NotifyIfMoved, which
 * compares against the previous frame's position, so moves from drags, motion and setters are all
 * reported there.
 */
#include "platform/engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/Time.h"
#include "platform/engine/ui/Canvas.h"

namespace engine {
namespace {

float& AtRef(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
float At(Vector3 v, int axis) { return axis == 0 ? v.x : v.y; }

// A critically damped spring towards target (the classic smooth-damp step).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    // The floor keeps omega finite when the elasticity is set to 0.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates exp(-x), the decay over this step. With smoothTime 0.1 and deltaTime 0.016,
    // omega is 20, x is 0.32 and e is about 0.726. From rest at 0 towards 10, change is -10 and
    // temp -3.2, so the output is 10 - 13.2 * 0.726, about 0.41.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float output = current - change + (change + temp) * e;
    // True when the step went past the target: it then lands on the target with zero velocity, so
    // the spring does not swing to the other side. The division needs a deltaTime above 0, which
    // LateUpdate checks before calling.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        velocity = (output - originalTo) / deltaTime;
    }
    return output;
}

// Walks up from the component's own object and returns the nearest active, enabled canvas, or null
// when there is none or c is null.
Canvas* CanvasOf(const Component* c) {
    for (Transform* t = c ? c->transform() : nullptr; t != nullptr; t = t->parent()) {
        for (Canvas* k : t->gameObject()->GetComponents<Canvas>()) {
            if (k->isActiveAndEnabled()) return k;
        }
    }
    return nullptr;
}

}  // namespace

// Can still be null when the object has no RectTransform, so callers check the result.
RectTransform* ScrollRect::viewport() const {
    if (RectTransform* v = viewport_.get()) return v;
    return ui::RectOf(gameObject());
}

Bounds ScrollRect::ViewBounds() const {
    RectTransform* v = viewport();
    if (v == nullptr) return {};
    Rect r = v->rect();
    return Bounds(Vector3(r.center().x, r.center().y, 0), Vector3(r.width, r.height, 0));
}

// Takes all four corners through world space into the viewport's space, so a scaled or rotated
// content yields the axis-aligned box around it. Returns an empty box when the content or the
// viewport is absent.
Bounds ScrollRect::ContentBounds() const {
    RectTransform* c = content_.get();
    RectTransform* v = viewport();
    if (c == nullptr || v == nullptr) return {};
    auto corners = c->GetWorldCorners();
    Bounds b(v->InverseTransformPoint(corners[0]), Vector3::zero());
    for (int i = 1; i < 4; ++i) b.Encapsulate(v->InverseTransformPoint(corners[i]));
    // Content smaller than the view counts as the view's size, placed by its pivot.
    Bounds view = ViewBounds();
    Vector3 size = b.size();
    Vector3 centre = b.center;
    Vector2 pivot = c->pivot();
    for (int axis = 0; axis < 2; ++axis) {
        // Growing the box about the pivot keeps small content resting at its pivot's side. With a
        // view 100 high, content 40 high and pivot y 1, excess is 60 and the centre drops by 30:
        // the top edge stays put and the box grows downwards.
        float excess = At(view.size(), axis) - At(size, axis);
        if (excess > 0) {
            (axis == 0 ? centre.x : centre.y) -= excess * (At(pivot, axis) - 0.5f);
            (axis == 0 ? size.x : size.y) = At(view.size(), axis);
        }
    }
    return Bounds(centre, size);
}

// Returns the shift to add, after moving by delta, so that no gap shows between content and view
// edges. It is zero for Unrestricted movement and on an axis that does not scroll. With a view
// from -50 to 50 and content from -40 to 160, minOffset is -10, so the content has to go 10 to the
// left. Gaps within 0.001 count as none, which absorbs rounding.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset{};
    if (movementType_ == MovementType::Unrestricted) return offset;
    Bounds content = ContentBounds();
    Bounds view = ViewBounds();
    Vector3 lo = content.min(), hi = content.max();
    if (horizontal_) {
        lo.x += delta.x;
        hi.x += delta.x;
        float maxOffset = view.max().x - hi.x;
        float minOffset = view.min().x - lo.x;
        if (minOffset < -0.001f) {
            offset.x = minOffset;
        } else if (maxOffset > 0.001f) {
            offset.x = maxOffset;
        }
    }
    if (vertical_) {
        lo.y += delta.y;
        hi.y += delta.y;
        float maxOffset = view.max().y - hi.y;
        float minOffset = view.min().y - lo.y;
        if (maxOffset > 0.001f) {
            offset.y = maxOffset;
        } else if (minOffset < -0.001f) {
            offset.y = minOffset;
        }
    }
    return offset;
}

// Turns the distance pulled past an edge into the smaller distance shown, keeping its sign. The
// result grows ever more slowly and stays below viewSize: in a view of 100, a pull of 100 shows as
// about 35.5.
float ScrollRect::RubberDelta(float overStretching, float viewSize) const {
    if (viewSize <= 0) return 0;
    float sign = overStretching < 0 ? -1.0f : 1.0f;
    return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize * sign;
}

// An axis that does not scroll keeps its current value, whatever the caller asked for. An
// unchanged position is not written again.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = content_.get();
    if (c == nullptr) return;
    Vector2 current = c->anchoredPosition();
    if (!horizontal_) position.x = current.x;
    if (!vertical_) position.y = current.y;
    if (!(position == current)) c->SetAnchoredPosition(position);
}

// Applies no edge limit itself. In Elastic or Clamped mode a later LateUpdate brings the content
// back, and onValueChanged is also raised from there.
void ScrollRect::MoveContent(Vector2 delta) {
    if (RectTransform* c = content_.get()) SetContentAnchoredPosition(c->anchoredPosition() + delta);
}

bool ScrollRect::PointerInViewport(const PointerEventData& eventData, Vector2& local) const {
    RectTransform* v = viewport();
    if (v == nullptr) return false;
    // Without a canvas above the viewport, the screen position is used as the world position.
    // local is written only on success.
    Vector3 world{eventData.position.x, eventData.position.y, 0};
    if (Canvas* canvas = CanvasOf(v); canvas != nullptr && !canvas->ScreenToWorld(eventData.position, world)) return false;
    Vector3 p = v->InverseTransformPoint(world);
    local = {p.x, p.y};
    return true;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
    (void)eventData;
    // Drops what is left of an earlier glide, so the coming drag starts from rest.
    velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (!isActiveAndEnabled() || content_.get() == nullptr) return;
    // From where the finger went down, so that the content stays under it.
    PointerEventData pressed = eventData;
    pressed.position = eventData.pressPosition;
    Vector2 local;
    if (!PointerInViewport(pressed, local)) return;
    pointerStartLocal_ = local;
    contentStartPosition_ = content_->anchoredPosition();
    // Set last, so that an early return above leaves OnDrag ignoring the whole gesture.
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!dragging_ || !isActiveAndEnabled() || content_.get() == nullptr) return;
    Vector2 local;
    if (!PointerInViewport(eventData, local)) return;
    // Computed from the drag's start rather than from the last event, so rounding and edge
    // corrections do not add up over a long drag.
    Vector2 position = contentStartPosition_ + (local - pointerStartLocal_);
    Vector2 offset = CalculateOffset(position - content_->anchoredPosition());
    // Puts the content exactly at the edge, which is all Clamped needs. Elastic then gives back
    // part of the overshoot: 100 past the edge of a view of 100 ends up about 35.5 past it.
    position += offset;
    if (movementType_ == MovementType::Elastic) {
        Bounds view = ViewBounds();
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.size().x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.size().y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    (void)eventData;
    // velocity_ is kept, as it is what the content glides on with.
    dragging_ = false;
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {};
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content_.get();
    if (c == nullptr) return;
    const float dt = static_cast<float>(Time::unscaledDeltaTime());
    // Both the spring and the velocity measurement divide by dt. A frame with no elapsed time
    // skips the motion but still reports moves below.
    if (dt > 0) {
        Vector2 offset = CalculateOffset({});
        if (!dragging_ && (!(offset == Vector2::zero()) || !(velocity_ == Vector2::zero()))) {
            Vector2 position = c->anchoredPosition();
            for (int axis = 0; axis < 2; ++axis) {
                // Decided per axis, so one axis can spring back while the other still glides.
                if (movementType_ == MovementType::Elastic && At(offset, axis) != 0) {
                    float speed = At(velocity_, axis);
                    float from = At(c->anchoredPosition(), axis);
                    AtRef(position, axis) = SmoothDamp(from, from + At(offset, axis), speed, elasticity_, dt);
                    // Speeds under 1 unit per second are cut to 0 here and below; otherwise the
                    // decay would go on with ever smaller steps and the content would not come to
                    // rest.
                    if (std::fabs(speed) < 1) speed = 0;
                    AtRef(velocity_, axis) = speed;
                } else if (inertia_) {
                    // decelerationRate_ is the share of speed left after one second, and the power
                    // makes that independent of the frame rate. At 0.135 and 60 frames per second
                    // the factor is about 0.967, so 1000 becomes 967 and the content moves about
                    // 16 units.
                    AtRef(velocity_, axis) *= std::pow(decelerationRate_, dt);
                    if (std::fabs(At(velocity_, axis)) < 1) AtRef(velocity_, axis) = 0;
                    AtRef(position, axis) += At(velocity_, axis) * dt;
                } else {
                    AtRef(velocity_, axis) = 0;
                }
            }
            if (movementType_ == MovementType::Clamped) position += CalculateOffset(position - c->anchoredPosition());
            SetContentAnchoredPosition(position);
        }
        if (dragging_ && inertia_ && hasPrev_) {
            // prevPosition_ still holds last frame's position here, because NotifyIfMoved replaces
            // it only at the end.
            Vector2 newVelocity = (c->anchoredPosition() - prevPosition_) / dt;
            // Blends a sixth of the new speed in at 60 frames per second, and all of it from 0.1 s
            // upwards. This evens out jerky input, and a finger held still before release lets the
            // velocity fade.
            float k = std::min(1.0f, dt * 10);
            velocity_ = velocity_ + (newVelocity - velocity_) * k;
        }
    }
    NotifyIfMoved();
}

// Needs a content, which LateUpdate has checked. The first call just records the position and
// raises nothing. A listener that moves the content causes another event on the next frame.
void ScrollRect::NotifyIfMoved() {
    RectTransform* c = content_.get();
    Vector2 now = c->anchoredPosition();
    bool first = !hasPrev_;
    bool moved = !first && !(now == prevPosition_);
    prevPosition_ = now;
    hasPrev_ = true;
    if (moved) onValueChanged_.Invoke(normalizedPosition());
}

Vector2 ScrollRect::normalizedPosition() const {
    Bounds content = ContentBounds();
    Bounds view = ViewBounds();
    Vector2 out;
    for (int axis = 0; axis < 2; ++axis) {
        float cs = At(content.size(), axis), vs = At(view.size(), axis);
        float cmin = At(content.min(), axis), vmin = At(view.min(), axis);
        // Content that fits has no scroll range to divide by, so the result is simply one end or
        // the other.
        if (cs <= vs || std::fabs(cs - vs) < 1e-4f) {
            AtRef(out, axis) = vmin > cmin ? 1.0f : 0.0f;
        } else {
            // With a view from -50 to 50 and content from -150 to 150, this is 100 / 200 = 0.5.
            // Content pulled past an end gives values below 0 or above 1.
            AtRef(out, axis) = (vmin - cmin) / (cs - vs);
        }
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(Vector2 value) {
    SetHorizontalNormalizedPosition(value.x);
    SetVerticalNormalizedPosition(value.y);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalizedPositionOnAxis(0, value); }

void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalizedPositionOnAxis(1, value); }

// The inverse of normalizedPosition: finds where the content's lower edge must lie and shifts the
// content by the difference. With 200 hidden, a view minimum of -50 and value 0.5, that edge goes
// to -150. The value is not clamped, and an axis with scrolling switched off is moved too.
void ScrollRect::SetNormalizedPositionOnAxis(int axis, float value) {
    RectTransform* c = content_.get();
    if (c == nullptr) return;
    auto on = [axis](const auto& v) { return axis == 0 ? v.x : v.y; };
    Bounds content = ContentBounds(), view = ViewBounds();
    float hidden = on(content.size()) - on(view.size());
    float wantedMin = on(view.min()) - value * hidden;
    Vector2 p = c->anchoredPosition();
    float next = on(p) + wantedMin - on(content.min());
    // A difference of up to 0.01 changes nothing, and the velocity survives as well. A real jump
    // stops the motion on this axis alone.
    if (std::fabs(on(p) - next) > 0.01f) {
        (axis == 0 ? p.x : p.y) = next;
        c->SetAnchoredPosition(p);
        (axis == 0 ? velocity_.x : velocity_.y) = 0;
    }
}

}  // namespace engine
