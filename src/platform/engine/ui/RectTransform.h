#pragma once
// The transform of UI elements: a rectangle placed relative to its parent's rectangle.
//
// Anchors (anchorMin, anchorMax) are fractions of the parent's rectangle; the element's size
// is the anchors' span of the parent plus sizeDelta; anchoredPosition is where its pivot
// stands relative to the anchors (the point between them given by the pivot). When the
// parent's rectangle changes, children keep anchors, anchoredPosition and sizeDelta and move
// or stretch with it. Under a parent that is not a rect transform, the parent's rectangle is
// a point at its origin.
//
//   GameObject* panel = ui::CreateElement("Panel", canvas->transform());
//   auto* rt = static_cast<RectTransform*>(panel->transform());
//   rt->SetAnchors({0, 0}, {1, 1});  rt->SetSizeDelta({-40, -40});   // 20 px inside the parent
//
// Setting the local or world position (Transform) moves the anchored position with it. A
// reparent that keeps the world pose keeps the element where it is on screen; one that keeps
// local values (SetParent(p, false), Instantiate under a parent) keeps its layout values.
// Overlay canvases use screen pixels as world units, so position() of an element on one is
// its screen position.

#include <array>
#include <limits>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Rect.h"

namespace engine {

class RectTransform final : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left, Right, Top, Bottom };

    RectTransform() { isRect_ = true; }

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vector2 value);
    void SetAnchorMax(Vector2 value);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 value);
    void SetAnchoredPosition(Vector2 value);
    void SetSizeDelta(Vector2 value);

    // The lower-left corner relative to the lower-left anchor, and the upper-right corner
    // relative to the upper-right anchor. Setting one keeps the other corner in place.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 value);
    void SetOffsetMax(Vector2 value);

    // The rectangle in local space, relative to the pivot.
    Rect rect() const;
    Vector2 size() const { return rect().size(); }
    // Changes sizeDelta so that the size along the axis becomes size.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors the element to one edge of the parent, inset from it, with that size.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // Fills the parent (anchors 0 to 1, offsets 0).
    void Stretch();

    // Corners in world space: lower-left, upper-left, upper-right, lower-right.
    std::array<Vector3, 4> GetWorldCorners() const;
    std::array<Vector3, 4> GetLocalCorners() const;

    // The parent's rectangle as this element sees it (a point at 0 under a non-rect parent).
    Rect ParentRect() const;

protected:
    void OnPoseChanged() override;

private:
    Vector2 AnchorReference() const;
    // Places the transform from the layout values.
    void ApplyLocalPosition();
    // Re-places the children after this rectangle changed.
    void PropagateRect(const Rect& before);
    template <class F>
    void ChangeLayout(F&& change);

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{};
    Vector2 sizeDelta_{100, 100};

    bool applying_ = false;
    Transform* knownParent_ = nullptr;
    Vector3 knownLocal_{};
};

namespace ui {

// A new active object with a rect transform, as the last child of parent (or at the root).
GameObject* CreateElement(std::string name, Transform* parent = nullptr);
// The rect transform of an object, or nullptr when its transform is a plain one.
RectTransform* RectOf(const GameObject* go);
RectTransform* RectOf(const Component* c);

}  // namespace ui
}  // namespace engine
