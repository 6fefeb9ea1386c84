#pragma once
// A scroll view: dragging moves its content inside the viewport (its own rectangle when none
// is set), horizontally and/or vertically. Released, the content glides on with its velocity
// (inertia, slowed by decelerationRate per second) and, when it was pulled past its edges,
// springs back (Elastic) or never goes past them (Clamped). Motion runs on unscaled time in
// late update. normalizedPosition is 0 at the left/bottom end and 1 at the right/top end.
//
// A drag that starts on a button inside the content scrolls the view once it passes the drag
// threshold, and the button's click is cancelled; a draggable element inside the content
// keeps its own drags.

#include "platform/engine/input/EventHandlers.h"
#include "platform/engine/ui/Bounds.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UIEvent.h"

namespace engine {

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    RectTransform* content() const { return content_.get(); }
    void SetContent(RectTransform* rect) { content_ = rect; }
    // The visible window (its own rectangle when unset).
    RectTransform* viewport() const;
    void SetViewport(RectTransform* rect) { viewport_ = rect; }
    bool horizontal() const { return horizontal_; }
    void SetHorizontal(bool value) { horizontal_ = value; }
    bool vertical() const { return vertical_; }
    void SetVertical(bool value) { vertical_ = value; }
    MovementType movementType() const { return movementType_; }
    void SetMovementType(MovementType value) { movementType_ = value; }
    float elasticity() const { return elasticity_; }
    void SetElasticity(float value) { elasticity_ = value; }
    bool inertia() const { return inertia_; }
    void SetInertia(bool value) { inertia_ = value; }
    float decelerationRate() const { return decelerationRate_; }
    void SetDecelerationRate(float value) { decelerationRate_ = value; }

    // Canvas units per second of the content.
    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 value) { velocity_ = value; }
    void StopMovement() { velocity_ = {}; }
    bool isDragging() const { return dragging_; }

    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 value);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float value);
    void SetVerticalNormalizedPosition(float value);

    // Raised with normalizedPosition whenever the content moved (drag or motion).
    UIEvent<Vector2>& onValueChanged() { return onValueChanged_; }

    // The content's box in the viewport's local space, and the viewport's own.
    Bounds ContentBounds() const;
    Bounds ViewBounds() const;
    // Moves the content by delta (viewport units), as a drag would, and reports it.
    void MoveContent(Vector2 delta);

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    bool PointerInViewport(const PointerEventData& eventData, Vector2& local) const;
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 position);
    // 0 horizontal, 1 vertical.
    void SetNormalizedPositionOnAxis(int axis, float value);
    float RubberDelta(float overStretching, float viewSize) const;
    void NotifyIfMoved();

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    bool horizontal_ = true;
    bool vertical_ = true;
    MovementType movementType_ = MovementType::Elastic;
    float elasticity_ = 0.1f;
    bool inertia_ = true;
    float decelerationRate_ = 0.135f;

    Vector2 velocity_{};
    bool dragging_ = false;
    Vector2 pointerStartLocal_{};
    Vector2 contentStartPosition_{};
    Vector2 prevPosition_{};
    bool hasPrev_ = false;
    UIEvent<Vector2> onValueChanged_;
};

}  // namespace engine
