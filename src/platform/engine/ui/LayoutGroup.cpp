/*
 * Computes sizes and positions for UI elements in passes over a subtree. A rebuild gathers the
 * active objects, lets elements report their width needs from the leaves up, lets controllers set
 * widths from the root down, then repeats both steps for heights. Groups store their totals in the
 * calculating pass and read them back when placing children, so the passes depend on that order.
 * Changes are collected as marks in the shared UI state and reduced to the outermost affected
 * roots, so that unrelated parts are not laid out again.
 */
#include "platform/engine/ui/LayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/UiState.h"

namespace engine {
namespace {

float& AtRef(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }

// A component that is not a Behaviour has no enabled flag, so the object's active state alone
// decides.
bool Active(Component* c) {
    return (c->kinds() & kind::BEHAVIOUR) == 0 ? c->gameObject()->activeInHierarchy()
                                               : static_cast<Behaviour*>(c)->isActiveAndEnabled();
}

enum class Property { Min, Preferred, Flexible };

float ElementValue(ILayoutElement* e, Property p, int axis) {
    switch (p) {
        case Property::Min:
            return axis == 0 ? e->minWidth() : e->minHeight();
        case Property::Preferred:
            return axis == 0 ? e->preferredWidth() : e->preferredHeight();
        case Property::Flexible:
            return axis == 0 ? e->flexibleWidth() : e->flexibleHeight();
    }
    // Negative means not set, which LayoutProperty skips.
    return -1;
}

// Among the elements on the object, the highest priority that sets the value wins (the larger
// value among equals); graphics count as elements of priority 0 with their preferred size.
float LayoutProperty(RectTransform* rect, Property p, int axis, float fallback) {
    if (rect == nullptr) return fallback;
    float value = fallback;
    int best = INT_MIN;
    auto consider = [&](int priority, float v) {
        // A negative value is dropped before its priority is recorded, so an element that leaves
        // the property unset does not hide a lower-priority one that sets it. For example,
        // priority 1 with -1 and priority 0 with 80 gives 80.
        if (priority < best || v < 0) return;
        if (priority > best) {
            value = v;
            best = priority;
        } else if (v > value) {
            value = v;
        }
    };
    const GameObject* go = rect->gameObject();
    // The combined kinds of the object rule out most work before any component is visited.
    if ((go->componentKinds() & (kind::LAYOUT_ELEMENT | kind::GRAPHIC)) == 0) return value;
    go->ForEachComponent([&](Component* c) {
        const std::uint32_t kinds = c->kinds();
        if ((kinds & (kind::LAYOUT_ELEMENT | kind::GRAPHIC)) == 0 || !Active(c)) return;
        // A component that is both an element and a graphic is asked only as an element, through
        // its own priority.
        if ((kinds & kind::LAYOUT_ELEMENT) != 0) {
            if (auto* e = dynamic_cast<ILayoutElement*>(c)) consider(e->layoutPriority(), ElementValue(e, p, axis));
        } else {
            auto* g = static_cast<Graphic*>(c);
            // A graphic sets a minimum of 0 but no flexible size. Against its preferred 120, an
            // element of priority 1 asking for 80 wins with 80; at priority 0 the larger 120 wins.
            float v = p == Property::Min ? 0 : p == Property::Preferred ? At(g->PreferredSize(), axis) : -1;
            consider(0, v);
        }
    });
    return value;
}

// Parents come before their children, so walking the list backwards meets every child before its
// parent. An inactive object drops its whole subtree.
void CollectPreOrder(Transform* t, std::vector<GameObject*>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    out.push_back(go);
    for (Transform* c : t->children()) CollectPreOrder(c, out);
}

template <class I, class F>
void ForEach(GameObject* go, F&& f) {
    // The kind bits filter cheaply, so the dynamic_cast runs only on components flagged for the
    // interface.
    constexpr std::uint32_t KIND = std::is_same_v<I, ILayoutElement> ? kind::LAYOUT_ELEMENT : kind::LAYOUT_CONTROLLER;
    if ((go->componentKinds() & KIND) == 0) return;
    go->ForEachComponent([&f](Component* c) {
        if ((c->kinds() & KIND) == 0 || !Active(c)) return;
        if (auto* i = dynamic_cast<I*>(c)) f(*i);
    });
}

// A layout group that lays out this object's children.
bool HasActiveLayoutGroup(const GameObject* go) {
    bool found = false;
    go->ForEachOfKind<LayoutGroup>(kind::LAYOUT_GROUP, [&found](LayoutGroup* g) {
        // The walk stops at the first active group, so a later disabled one cannot overwrite the
        // answer.
        found = g->isActiveAndEnabled();
        return !found;
    });
    return found;
}

// Whose layout a change of t's inputs reaches: up through the chain of layout groups, whose sizes
// depend on their children's.
Transform* LayoutRootOf(Transform* t) {
    Transform* root = t;
    // Stops at the first parent without an active group and returns t itself if its direct parent
    // has none. A size fitter alone does not extend the chain.
    for (Transform* p = t->parent(); p != nullptr && HasActiveLayoutGroup(p->gameObject()); p = p->parent()) root = p;
    return root;
}

// Laid out by the layout phase: at or under an enabled canvas.
bool UnderEnabledCanvas(const Transform* t) {
    for (; t != nullptr; t = t->parent()) {
        bool found = false;
        t->gameObject()->ForEachOfKind<Canvas>(kind::CANVAS, [&found](Canvas* c) {
            found = c->isActiveAndEnabled();
            return !found;
        });
        if (found) return true;
    }
    return false;
}

void Rebuild(Transform* root) {
    // The layout sets rectangles itself: those are not changes to lay out again.
    detail::LayoutMarksOff marksOff;
    std::vector<GameObject*> nodes;
    CollectPreOrder(root, nodes);
    detail::Ui().elementsLaidOut += nodes.size();
    // Sizes from the leaves up, rectangles from the root down; widths before heights.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        ForEach<ILayoutElement>(*it, [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); });
    }
    for (GameObject* go : nodes) ForEach<ILayoutController>(go, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
    // Heights start only after every width is set, because a height may depend on it: a flexible
    // grid derives its row count from its current width.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        ForEach<ILayoutElement>(*it, [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); });
    }
    for (GameObject* go : nodes) ForEach<ILayoutController>(go, [](ILayoutController& c) { c.SetLayoutVertical(); });
}

}  // namespace

// --- utility ----------------------------------------------------------------------------------

float LayoutUtility::GetMinSize(RectTransform* rect, int axis) { return LayoutProperty(rect, Property::Min, axis, 0); }

// Never below the minimum: a minimum of 100 with a preferred size of 60 gives 100.
float LayoutUtility::GetPreferredSize(RectTransform* rect, int axis) {
    return std::max(GetMinSize(rect, axis), LayoutProperty(rect, Property::Preferred, axis, 0));
}

float LayoutUtility::GetFlexibleSize(RectTransform* rect, int axis) { return LayoutProperty(rect, Property::Flexible, axis, 0); }

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (rect != nullptr) Rebuild(rect);
}

void LayoutRebuilder::RebuildAll() {
    for (Canvas* c : ActiveCanvases()) {
        // Nested canvases are reached through the subtree of their root canvas, so starting from
        // them as well would lay them out twice.
        if (c->isRootCanvas()) ForceRebuildLayoutImmediate(c->rectTransform());
    }
}

// Consumes the marks gathered since the last call. Either everything is rebuilt, or each marked
// object is traced to its layout root and each outermost root is rebuilt once.
void LayoutRebuilder::RebuildChanged() {
    detail::UiState& s = detail::Ui();
    bool all = false;
    detail::TakeLayoutChanges(s.layoutChanged, all);
    if (all) {
        s.layoutChanged.clear();
        RebuildAll();
        return;
    }
    if (s.layoutChanged.empty()) return;
    std::vector<Transform*>& roots = s.layoutRoots;
    roots.clear();
    for (const Ref<GameObject>& ref : s.layoutChanged) {
        // An object that is gone by now resolves to null and its mark is dropped.
        if (GameObject* go = ref.get()) roots.push_back(LayoutRootOf(go->transform()));
    }
    s.layoutChanged.clear();
    // Sorting by address has no layout meaning; it brings duplicates together for unique and
    // allows the binary search below.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    // A root inside another one's subtree is laid out with it.
    std::erase_if(roots, [&roots](Transform* t) {
        // The outermost root of a nested chain has no listed ancestor and so stays. Dropping a
        // root in the middle loses nothing, as its subtree lies within the outermost one.
        for (Transform* p = t->parent(); p != nullptr; p = p->parent()) {
            if (std::binary_search(roots.begin(), roots.end(), p)) return true;
        }
        return false;
    });
    for (Transform* root : roots) {
        if (root->gameObject()->activeInHierarchy() && UnderEnabledCanvas(root)) Rebuild(root);
    }
}

// Only records the change; the rectangles stay as they are until RebuildChanged or another rebuild
// runs.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (rect != nullptr) detail::MarkLayoutChanged(rect->gameObject());
}

std::uint64_t LayoutRebuilder::ElementsLaidOut() { return detail::Ui().elementsLaidOut; }

// --- groups -----------------------------------------------------------------------------------

RectTransform* LayoutGroup::rectTransform() const { return ui::RectOf(gameObject()); }

// The children a group arranges, in sibling order. Calculating and placing both use this list, so
// an ignored child takes neither space nor spacing.
std::vector<RectTransform*> LayoutGroup::rectChildren() const {
    std::vector<RectTransform*> out;
    RectTransform* rt = rectTransform();
    if (rt == nullptr) return out;
    for (Transform* t : rt->children()) {
        if (!t->isRect() || !t->gameObject()->activeInHierarchy()) continue;
        bool ignored = false;
        t->gameObject()->ForEachOfKind<ILayoutElement>(kind::LAYOUT_ELEMENT, [&ignored](ILayoutElement* i) {
            // Only LayoutElement carries the ignore flag, hence the narrower cast. One active
            // component asking to be ignored is enough, whatever the others say.
            auto* e = dynamic_cast<LayoutElement*>(i);
            if (e != nullptr && e->isActiveAndEnabled() && e->ignoreLayout()) ignored = true;
            return true;
        });
        if (!ignored) out.push_back(static_cast<RectTransform*>(t));
    }
    return out;
}

// The totals include padding. They must be stored for an axis before children are placed on it, as
// the placing code compares them with the actual size.
void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    totalMin_[axis] = totalMin;
    totalPreferred_[axis] = totalPreferred;
    totalFlexible_[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    return axis == 0 ? HorizontalFraction(childAlignment_) : VerticalFractionFromTop(childAlignment_);
}

// Distance from the left or top edge to the content, padding included. With 300 available, content
// of 100, padding of 10 on each side and alignment 0.5, the surplus is 180 and the start is 10 +
// 90 = 100. Content that is too large makes the surplus negative, so a centred block overflows on
// both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float required = requiredSpaceWithoutPadding + (axis == 0 ? padding_.horizontal() : padding_.vertical());
    RectTransform* rt = rectTransform();
    float available = rt ? At(rt->rect().size(), axis) : 0;
    float surplus = available - required;
    return (axis == 0 ? padding_.left : padding_.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) {
    if (child == nullptr) return;
    // Both anchors go to the parent's upper-left corner, so the size delta becomes the real size
    // and positions are measured from that corner.
    child->SetAnchors({0, 1}, {0, 1});
    Vector2 sd = child->sizeDelta();
    AtRef(sd, axis) = size;
    child->SetSizeDelta(sd);
    Vector2 ap = child->anchoredPosition();
    // The anchored position locates the pivot, and y grows upwards while pos counts down from the
    // top. With pos 10, size 40 and pivot 0.5, x becomes 30 and y becomes -30.
    AtRef(ap, axis) = axis == 0 ? pos + size * At(child->pivot(), axis) : -pos - size * (1 - At(child->pivot(), axis));
    child->SetAnchoredPosition(ap);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) {
    if (child == nullptr) return;
    // The child's own size is read before the anchors change, and is kept as the size along this
    // axis.
    SetChildAlongAxis(child, axis, pos, At(child->sizeDelta(), axis));
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                    float& min, float& preferred, float& flexible) const {
    // A child whose size is not controlled is rigid: its current size serves as both minimum and
    // preferred.
    if (!controlSize) {
        min = At(child->sizeDelta(), axis);
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Expansion guarantees a share of at least 1 but keeps larger weights, so a child with 3 still
    // gets three times the share of a child with 1.
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

// Adds up the children along the stacking axis and takes the largest child on the other. Three
// children of 50 with spacing 5 and total padding 20 need 180 when stacked, but 70 across.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    float combinedPadding = axis == 0 ? static_cast<float>(padding().horizontal()) : static_cast<float>(padding().vertical());
    bool controlSize = axis == 0 ? controlWidth_ : controlHeight_;
    bool forceExpand = axis == 0 ? expandWidth_ : expandHeight_;
    float tMin = combinedPadding, tPreferred = combinedPadding, tFlexible = 0;
    // True when this axis is not the stacking one: a vertical group on axis 0, or a horizontal
    // group on axis 1.
    bool alongOtherAxis = isVertical != (axis == 1);
    auto children = rectChildren();
    for (RectTransform* child : children) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        if (alongOtherAxis) {
            tMin = std::max(min + combinedPadding, tMin);
            tPreferred = std::max(preferred + combinedPadding, tPreferred);
            tFlexible = std::max(flexible, tFlexible);
        } else {
            tMin += min + spacing_;
            tPreferred += preferred + spacing_;
            tFlexible += flexible;
        }
    }
    // Each child added one spacing, but there is one gap fewer than children. Without children
    // nothing was added, so nothing is taken back.
    if (!alongOtherAxis && !children.empty()) {
        tMin -= spacing_;
        tPreferred -= spacing_;
    }
    tPreferred = std::max(tMin, tPreferred);
    SetLayoutInputForAxis(tMin, tPreferred, tFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    RectTransform* rt = rectTransform();
    if (rt == nullptr) return;
    float size = At(rt->rect().size(), axis);
    bool controlSize = axis == 0 ? controlWidth_ : controlHeight_;
    bool forceExpand = axis == 0 ? expandWidth_ : expandHeight_;
    float alignmentOnAxis = GetAlignmentOnAxis(axis);
    bool alongOtherAxis = isVertical != (axis == 1);
    auto children = rectChildren();
    // Only the placing order changes; the stored totals do not depend on it.
    if (reverse_) std::reverse(children.begin(), children.end());
    if (alongOtherAxis) {
        float innerSize = size - (axis == 0 ? padding().horizontal() : padding().vertical());
        for (RectTransform* child : children) {
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
            // A flexible child fills the inner size, others stop at their preferred size, and
            // neither goes below its minimum. With inner size 200, minimum 30 and preferred 80,
            // the result is 80, or 200 when flexible.
            float required = std::clamp(innerSize, min, flexible > 0 ? std::max(min, size) : std::max(min, preferred));
            float startOffset = GetStartOffset(axis, required);
            if (controlSize) {
                SetChildAlongAxis(child, axis, startOffset, required);
            } else {
                // The child keeps its size and is aligned within its cell: a child of 80 in a cell
                // of 200 at alignment 0.5 moves by 60.
                float offsetInCell = (required - At(child->sizeDelta(), axis)) * alignmentOnAxis;
                SetChildAlongAxis(child, axis, startOffset + offsetInCell);
            }
        }
        return;
    }
    float pos = axis == 0 ? static_cast<float>(padding().left) : static_cast<float>(padding().top);
    float itemFlexibleMultiplier = 0;
    float surplus = size - totalPreferred(axis);
    if (surplus > 0) {
        if (totalFlexible(axis) == 0) {
            // Nobody takes the extra space, so the block is aligned as a whole. Padding is
            // subtracted because GetStartOffset adds it again.
            pos = GetStartOffset(axis, totalPreferred(axis) - (axis == 0 ? padding().horizontal() : padding().vertical()));
        } else if (totalFlexible(axis) > 0) {
            // Space per unit of flexibility: size 300 with a preferred total of 180 and flexible
            // total 3 gives 40 per unit.
            itemFlexibleMultiplier = surplus / totalFlexible(axis);
        }
    }
    float minMaxLerp = 0;
    // Equal totals would divide by zero; the factor then stays 0 and each child starts from its
    // minimum.
    if (totalMin(axis) != totalPreferred(axis)) {
        // How far children grow from minimum to preferred. Totals of 100 and 200 in a size of 150
        // give 0.5, so a child with minimum 20 and preferred 60 gets 40.
        minMaxLerp = std::clamp((size - totalMin(axis)) / (totalPreferred(axis) - totalMin(axis)), 0.0f, 1.0f);
    }
    for (RectTransform* child : children) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        float childSize = min + (preferred - min) * minMaxLerp + flexible * itemFlexibleMultiplier;
        if (controlSize) {
            SetChildAlongAxis(child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - At(child->sizeDelta(), axis)) * alignmentOnAxis;
            SetChildAlongAxis(child, axis, pos + offsetInCell);
        }
        pos += childSize + spacing_;
    }
}

// --- grid -------------------------------------------------------------------------------------

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    const int count = static_cast<int>(rectChildren().size());
    int minColumns = 0, preferredColumns = 0;
    if (constraint_ == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = constraintCount_;
    } else if (constraint_ == Constraint::FixedRowCount) {
        // The small subtraction keeps rounding noise in an exact quotient from adding a column.
        // Seven children in three rows still need three columns.
        minColumns = preferredColumns = static_cast<int>(std::ceil(count / static_cast<float>(constraintCount_) - 0.001f));
    } else {
        minColumns = 1;
        // Aims for a roughly square grid: ten children prefer four columns.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    float pad = static_cast<float>(padding().horizontal());
    // Every column brings one spacing and the last is removed: three cells of 100 with spacing 10
    // take 320. The -1 marks the flexible size as not set.
    SetLayoutInputForAxis(pad + (cellSize_.x + spacing_.x) * minColumns - spacing_.x,
                          pad + (cellSize_.x + spacing_.x) * preferredColumns - spacing_.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int count = static_cast<int>(rectChildren().size());
    int minRows = 0;
    if (constraint_ == Constraint::FixedColumnCount) {
        minRows = static_cast<int>(std::ceil(count / static_cast<float>(constraintCount_) - 0.001f));
    } else if (constraint_ == Constraint::FixedRowCount) {
        minRows = constraintCount_;
    } else {
        RectTransform* rt = rectTransform();
        float width = rt ? rt->rect().width : 0;
        // One spacing is added to the width because the last column has no gap after it. Width 320
        // without padding, cells of 100 and spacing 10 fit three columns; the small addition keeps
        // rounding from losing one.
        int cellCountX = std::max(
            1, static_cast<int>(std::floor((width - padding().horizontal() + spacing_.x + 0.001f) / (cellSize_.x + spacing_.x))));
        minRows = static_cast<int>(std::ceil(count / static_cast<float>(cellCountX)));
    }
    float pad = static_cast<float>(padding().vertical());
    float minSpace = pad + (cellSize_.y + spacing_.y) * minRows - spacing_.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    auto children = rectChildren();
    const int count = static_cast<int>(children.size());
    // The first pass only fixes anchors and sizes. Positions on both axes wait for the vertical
    // pass, since the arrangement can depend on the final width and height.
    if (axis == 0) {
        for (RectTransform* child : children) {
            child->SetAnchors({0, 1}, {0, 1});
            child->SetSizeDelta(cellSize_);
        }
        return;
    }
    RectTransform* rt = rectTransform();
    if (rt == nullptr || count == 0) return;
    float width = rt->rect().width, height = rt->rect().height;
    int cellCountX = 1, cellCountY = 1;
    if (constraint_ == Constraint::FixedColumnCount) {
        cellCountX = constraintCount_;
        // Whole-number division rounded up: seven children in three columns make three rows.
        if (count > cellCountX) cellCountY = count / cellCountX + (count % cellCountX > 0 ? 1 : 0);
    } else if (constraint_ == Constraint::FixedRowCount) {
        cellCountY = constraintCount_;
        if (count > cellCountY) cellCountX = count / cellCountY + (count % cellCountY > 0 ? 1 : 0);
    } else {
        // A step of zero or less would make the division meaningless, so the count is treated as
        // unlimited and later clamped to the number of children.
        cellCountX = cellSize_.x + spacing_.x <= 0
                         ? INT_MAX
                         : std::max(1, static_cast<int>(std::floor((width - padding().horizontal() + spacing_.x + 0.001f) /
                                                                   (cellSize_.x + spacing_.x))));
        cellCountY = cellSize_.y + spacing_.y <= 0
                         ? INT_MAX
                         : std::max(1, static_cast<int>(std::floor((height - padding().vertical() + spacing_.y + 0.001f) /
                                                                   (cellSize_.y + spacing_.y))));
    }
    int cornerX = static_cast<int>(startCorner_) % 2;
    int cornerY = static_cast<int>(startCorner_) / 2;
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis_ == Axis::Horizontal) {
        cellsPerMainAxis = cellCountX;
        // The cells really occupied, which can be fewer than would fit. The early return for count
        // 0 keeps the upper bound at 1 or more, as std::clamp requires.
        actualX = std::clamp(cellCountX, 1, count);
        actualY = std::clamp(cellCountY, 1, static_cast<int>(std::ceil(count / static_cast<float>(cellsPerMainAxis))));
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, count);
        actualX = std::clamp(cellCountX, 1, static_cast<int>(std::ceil(count / static_cast<float>(cellsPerMainAxis))));
    }
    // The size of the occupied block without trailing spacing, so alignment applies to the visible
    // cells.
    Vector2 required{actualX * cellSize_.x + (actualX - 1) * spacing_.x, actualY * cellSize_.y + (actualY - 1) * spacing_.y};
    Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int i = 0; i < count; ++i) {
        int px, py;
        if (startAxis_ == Axis::Horizontal) {
            // The main axis fills first: with three cells per row, child 4 lands in column 1 of
            // row 1, counting from 0.
            px = i % cellsPerMainAxis;
            py = i / cellsPerMainAxis;
        } else {
            px = i / cellsPerMainAxis;
            py = i % cellsPerMainAxis;
        }
        // Mirrors within the occupied cells rather than all that would fit: with three columns in
        // use, column 0 becomes 2.
        if (cornerX == 1) px = actualX - 1 - px;
        if (cornerY == 1) py = actualY - 1 - py;
        SetChildAlongAxis(children[i], 0, start.x + (cellSize_.x + spacing_.x) * px, cellSize_.x);
        SetChildAlongAxis(children[i], 1, start.y + (cellSize_.y + spacing_.y) * py, cellSize_.y);
    }
}

// --- fitter -----------------------------------------------------------------------------------

void ContentSizeFitter::SetLayoutHorizontal() {
    RectTransform* rt = ui::RectOf(gameObject());
    if (rt == nullptr || horizontalFit_ == FitMode::Unconstrained) return;
    // Reads the sizes reported in the preceding leaf-up pass, so the element follows its content's
    // current needs.
    float size = horizontalFit_ == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, 0) : LayoutUtility::GetPreferredSize(rt, 0);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, size);
}

void ContentSizeFitter::SetLayoutVertical() {
    RectTransform* rt = ui::RectOf(gameObject());
    if (rt == nullptr || verticalFit_ == FitMode::Unconstrained) return;
    // Heights are read after all widths are applied, so content whose height depends on its width
    // is measured at its final width.
    float size = verticalFit_ == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, 1) : LayoutUtility::GetPreferredSize(rt, 1);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, size);
}

}  // namespace engine
