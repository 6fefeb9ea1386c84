/*
 * Converts layout values (anchors, pivot, sizeDelta, anchoredPosition) into a local position, and
 * outside moves back into an anchoredPosition. Setters that can alter the rectangle go through
 * ChangeLayout, which marks the layout, places the element and then re-places the rect descendants
 * that depend on it. OnPoseChanged is the way back: applying_ tells the class's own writes from
 * outside ones, and knownParent_ with knownLocal_ tells a reparent from a plain move. Rectangles
 * are not cached; rect() works them out through the parents on each call.
 */
#include "platform/engine/ui/RectTransform.h"

namespace engine {
namespace {

Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

float Get(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Set(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// A layout group places this element: a position set from outside is the layout's to undo.
bool PlacedByLayout(const Transform* t) {
    // Only the direct parent counts; a layout group further up does not place this element.
    const Transform* p = t->parent();
    return p != nullptr && (p->gameObject()->componentKinds() & kind::LAYOUT_GROUP) != 0;
}

}  // namespace

// Recurses through rect() up to the first ancestor that is not a rect transform, so the cost grows
// with nesting depth.
Rect RectTransform::ParentRect() const {
    const Transform* p = parent();
    return p != nullptr && p->isRect() ? static_cast<const RectTransform*>(p)->rect() : Rect();
}

Rect RectTransform::rect() const {
    Rect pr = ParentRect();
    // Parent width 800, anchors 0 to 1 and sizeDelta -40 give 760; with pivot 0.5 the rectangle
    // then starts at x = -380, since the pivot is the local origin.
    Vector2 size{pr.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
                 pr.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

// Result is in the parent's local space. A parent with x = -400 and width 800, anchors 0.25 to
// 0.75 and pivot 0 gives -400 + 800 * 0.25 = -200.
Vector2 RectTransform::AnchorReference() const {
    Rect pr = ParentRect();
    Vector2 a = anchorMin_ + Mul(anchorMax_ - anchorMin_, pivot_);
    return {pr.x + pr.width * a.x, pr.y + pr.height * a.y};
}

void RectTransform::ApplyLocalPosition() {
    Vector2 ref = AnchorReference();
    Vector3 current = localPosition();
    // Layout is two-dimensional, so the current z is carried over.
    Vector3 wanted{ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, current.z};
    // Without this record the next outside move would be taken for a reparent in OnPoseChanged.
    knownParent_ = parent();
    if (!(wanted == current)) {
        // While this is set OnPoseChanged returns at once, so the write is not converted back into
        // layout values.
        applying_ = true;
        SetLocalPosition(wanted);
        applying_ = false;
    }
    knownLocal_ = localPosition();
}

void RectTransform::PropagateRect(const Rect& before) {
    if (rect() == before) return;
    // Children keep their layout values against the new rectangle; only stretched ones can
    // change size, so only their subtrees need to follow further.
    std::vector<RectTransform*> stack;
    // The element itself is already placed by the caller; the walk uses an explicit stack and
    // skips children with plain transforms.
    for (Transform* c : children()) {
        if (c->isRect()) stack.push_back(static_cast<RectTransform*>(c));
    }
    while (!stack.empty()) {
        RectTransform* rt = stack.back();
        stack.pop_back();
        rt->ApplyLocalPosition();
        if (rt->anchorMin_ == rt->anchorMax_) continue;
        for (Transform* c : rt->children()) {
            if (c->isRect()) stack.push_back(static_cast<RectTransform*>(c));
        }
    }
}

template <class F>
void RectTransform::ChangeLayout(F&& change) {
    // Must be taken before change() runs, as PropagateRect compares it with the new rectangle.
    Rect before = rect();
    const Vector2 values[4] = {anchorMin_, anchorMax_, pivot_, sizeDelta_};
    const Vector2 position = anchoredPosition_;
    change();
    // A new anchoredPosition alone matters only under a layout group, which would have to put the
    // element back; the other four values count under any parent.
    const bool changed = !(values[0] == anchorMin_) || !(values[1] == anchorMax_) || !(values[2] == pivot_) ||
                         !(values[3] == sizeDelta_) || (!(position == anchoredPosition_) && PlacedByLayout(this));
    if (changed) detail::MarkLayoutChanged(gameObject());
    ApplyLocalPosition();
    PropagateRect(before);
}

void RectTransform::OnPoseChanged() {
    if (applying_) return;
    Transform* p = parent();
    if (p != knownParent_) {
        // Reparented: local values kept means the layout values stay (and place it anew);
        // a changed local position means the world pose was kept.
        bool keptLocal = localPosition() == knownLocal_;
        // Updated before any placing, so that later pose changes compare against the new parent.
        knownParent_ = p;
        if (keptLocal) {
            ApplyLocalPosition();
        } else {
            Vector3 local = localPosition();
            // Solves the sum in ApplyLocalPosition for anchoredPosition_, now against the new
            // parent's rectangle.
            anchoredPosition_ = Vector2(local.x, local.y) - AnchorReference();
            knownLocal_ = local;
        }
        // The size may follow the new parent: let the children know.
        Rect none(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
        // NaN never compares equal, so the early return in PropagateRect cannot trigger and the
        // children are always re-placed.
        PropagateRect(none);
        return;
    }
    Vector3 local = localPosition();
    // Plain move: with the anchor reference at 100 and a local x of 130, the anchored x becomes
    // 30.
    const Vector2 position = Vector2(local.x, local.y) - AnchorReference();
    if (!(position == anchoredPosition_) && PlacedByLayout(this)) detail::MarkLayoutChanged(gameObject());
    anchoredPosition_ = position;
    knownLocal_ = local;
}

void RectTransform::SetAnchorMin(Vector2 value) {
    ChangeLayout([&] { anchorMin_ = value; });
}
void RectTransform::SetAnchorMax(Vector2 value) {
    ChangeLayout([&] { anchorMax_ = value; });
}
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    ChangeLayout([&] {
        anchorMin_ = min;
        anchorMax_ = max;
    });
}
void RectTransform::SetPivot(Vector2 value) {
    ChangeLayout([&] { pivot_ = value; });
}
// Skips ChangeLayout because rect() does not depend on anchoredPosition_, so the children keep
// their places.
void RectTransform::SetAnchoredPosition(Vector2 value) {
    if (!(value == anchoredPosition_) && PlacedByLayout(this)) detail::MarkLayoutChanged(gameObject());
    anchoredPosition_ = value;
    ApplyLocalPosition();
}
void RectTransform::SetSizeDelta(Vector2 value) {
    ChangeLayout([&] { sizeDelta_ = value; });
}

// With anchoredPosition 0, sizeDelta -40 and pivot 0.5, offsetMin is 20 and offsetMax is -20.
Vector2 RectTransform::offsetMin() const { return anchoredPosition_ - Mul(sizeDelta_, pivot_); }
Vector2 RectTransform::offsetMax() const { return anchoredPosition_ + Mul(sizeDelta_, Vector2::one() - pivot_); }

void RectTransform::SetOffsetMin(Vector2 value) {
    ChangeLayout([&] {
        // Moving offsetMin from 20 to 30 in that example takes sizeDelta to -50 and the position
        // to 5, so offsetMax is still 5 - 25 = -20. The offset has to be read before either value
        // changes.
        Vector2 offset = value - offsetMin();
        sizeDelta_ -= offset;
        anchoredPosition_ += Mul(offset, Vector2::one() - pivot_);
    });
}

void RectTransform::SetOffsetMax(Vector2 value) {
    ChangeLayout([&] {
        // Mirror of SetOffsetMin: the size grows by the offset and the pivot moves by its own
        // share, which leaves offsetMin as it was.
        Vector2 offset = value - offsetMax();
        sizeDelta_ += offset;
        anchoredPosition_ += Mul(offset, pivot_);
    });
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int a = static_cast<int>(axis);
    ChangeLayout([&] {
        Rect pr = ParentRect();
        float parentSize = a == 0 ? pr.width : pr.height;
        // Parent size 800 with anchors 0.25 to 0.75 already spans 400, so a wanted size of 500
        // stores a sizeDelta of 100.
        Set(sizeDelta_, a, size - parentSize * (Get(anchorMax_, a) - Get(anchorMin_, a)));
    });
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float anchor = end ? 1.0f : 0.0f;
    ChangeLayout([&] {
        // Both anchors meet on the chosen edge, so sizeDelta is the whole size; the other axis is
        // left alone.
        Set(anchorMin_, axis, anchor);
        Set(anchorMax_, axis, anchor);
        Set(sizeDelta_, axis, size);
        float p = Get(pivot_, axis);
        // Right edge, inset 10, size 100, pivot 0.5: -10 - 50 = -60. From the left edge the same
        // values give +60.
        Set(anchoredPosition_, axis, end ? -inset - size * (1 - p) : inset + size * p);
    });
}

void RectTransform::Stretch() {
    // The pivot is kept; with no offset and no sizeDelta the element covers the parent whatever
    // the pivot is.
    ChangeLayout([&] {
        anchorMin_ = {0, 0};
        anchorMax_ = {1, 1};
        sizeDelta_ = {0, 0};
        anchoredPosition_ = {0, 0};
    });
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    Rect r = rect();
    return {Vector3(r.xMin(), r.yMin(), 0), Vector3(r.xMin(), r.yMax(), 0), Vector3(r.xMax(), r.yMax(), 0),
            Vector3(r.xMax(), r.yMin(), 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto corners = GetLocalCorners();
    for (auto& c : corners) c = TransformPoint(c);
    return corners;
}

namespace ui {

GameObject* CreateElement(std::string name, Transform* parent) {
    return GameObject::CreateWith<RectTransform>(std::move(name), parent);
}

// Accepts null. The isRect() check is what permits the static_cast.
RectTransform* RectOf(const GameObject* go) {
    Transform* t = go != nullptr ? go->transform() : nullptr;
    return t != nullptr && t->isRect() ? static_cast<RectTransform*>(t) : nullptr;
}
RectTransform* RectOf(const Component* c) { return c ? RectOf(c->gameObject()) : nullptr; }

}  // namespace ui
}  // namespace engine
