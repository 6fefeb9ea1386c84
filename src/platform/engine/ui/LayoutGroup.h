#pragma once
// Automatic layout. A layout group places (and optionally sizes) the active children of its
// rect transform; a LayoutElement overrides a child's sizes or takes it out of layout; a
// ContentSizeFitter sizes its own rectangle to what its content wants. In the layout phase (7a)
// of each frame, what changed since the last one is laid out again under every enabled canvas:
// an element whose rectangle, children, active state, layout components or preferred size
// changed, from the highest ancestor whose layout depends on it (a chain of layout groups)
// down. LayoutRebuilder rebuilds one subtree at once, for code that reads positions in the same
// frame.
//
// Sizes of an element along an axis, as layouts see them: min, preferred and flexible, from
// its LayoutElement when set (values below 0 mean "not set"), else from a layout group on it,
// else from its graphic (an image's sprite size, a text's measured size), else 0.
//
// Horizontal and vertical groups lay children in a row or a column: padding, spacing,
// childAlignment for the leftover space, childControlWidth/Height (set the children's sizes
// from min/preferred/flexible) and childForceExpandWidth/Height (hand out extra space to
// every child). Children placed without size control keep their sizeDelta.

#include <cstdint>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Rect.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/TextMetrics.h"

namespace engine {

// Anything that takes part in layout sizing.
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const { return -1; }
    virtual float preferredWidth() const { return -1; }
    virtual float flexibleWidth() const { return -1; }
    virtual float minHeight() const { return -1; }
    virtual float preferredHeight() const { return -1; }
    virtual float flexibleHeight() const { return -1; }
    // Among several on one object, the highest priority that sets a value wins.
    virtual int layoutPriority() const { return 0; }
};

// Anything that sets rectangles during layout.
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

namespace detail {
// Sets a layout setting of a component; a change marks its object for the layout phase.
template <class T>
void SetLayoutSetting(const Component* owner, T& field, const T& value) {
    if (field == value) return;
    field = value;
    MarkLayoutChanged(owner->gameObject());
}
}  // namespace detail

class LayoutElement : public Behaviour, public ILayoutElement {
public:
    bool ignoreLayout() const { return ignoreLayout_; }
    void SetIgnoreLayout(bool value) { detail::SetLayoutSetting(this, ignoreLayout_, value); }
    float minWidth() const override { return minWidth_; }
    float minHeight() const override { return minHeight_; }
    float preferredWidth() const override { return preferredWidth_; }
    float preferredHeight() const override { return preferredHeight_; }
    float flexibleWidth() const override { return flexibleWidth_; }
    float flexibleHeight() const override { return flexibleHeight_; }
    void SetMinWidth(float v) { detail::SetLayoutSetting(this, minWidth_, v); }
    void SetMinHeight(float v) { detail::SetLayoutSetting(this, minHeight_, v); }
    void SetPreferredWidth(float v) { detail::SetLayoutSetting(this, preferredWidth_, v); }
    void SetPreferredHeight(float v) { detail::SetLayoutSetting(this, preferredHeight_, v); }
    void SetFlexibleWidth(float v) { detail::SetLayoutSetting(this, flexibleWidth_, v); }
    void SetFlexibleHeight(float v) { detail::SetLayoutSetting(this, flexibleHeight_, v); }
    int layoutPriority() const override { return 1; }

private:
    bool ignoreLayout_ = false;
    float minWidth_ = -1, minHeight_ = -1;
    float preferredWidth_ = -1, preferredHeight_ = -1;
    float flexibleWidth_ = -1, flexibleHeight_ = -1;
};

class LayoutGroup : public Behaviour, public ILayoutElement, public ILayoutController {
public:
    const RectOffset& padding() const { return padding_; }
    void SetPadding(RectOffset value) { detail::SetLayoutSetting(this, padding_, value); }
    TextAnchor childAlignment() const { return childAlignment_; }
    void SetChildAlignment(TextAnchor value) { detail::SetLayoutSetting(this, childAlignment_, value); }

    float minWidth() const override { return totalMin_[0]; }
    float preferredWidth() const override { return totalPreferred_[0]; }
    float flexibleWidth() const override { return totalFlexible_[0]; }
    float minHeight() const override { return totalMin_[1]; }
    float preferredHeight() const override { return totalPreferred_[1]; }
    float flexibleHeight() const override { return totalFlexible_[1]; }

    // The children that take part: active, with a rect transform, not ignoring layout.
    std::vector<RectTransform*> rectChildren() const;
    RectTransform* rectTransform() const;

protected:
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const;
    // Places a child along an axis from the parent's left (axis 0) or top (axis 1) edge.
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size);
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos);
    float totalMin(int axis) const { return totalMin_[axis]; }
    float totalPreferred(int axis) const { return totalPreferred_[axis]; }
    float totalFlexible(int axis) const { return totalFlexible_[axis]; }

private:
    RectOffset padding_;
    TextAnchor childAlignment_ = TextAnchor::UpperLeft;
    float totalMin_[2] = {0, 0};
    float totalPreferred_[2] = {0, 0};
    float totalFlexible_[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing() const { return spacing_; }
    void SetSpacing(float value) { detail::SetLayoutSetting(this, spacing_, value); }
    bool childControlWidth() const { return controlWidth_; }
    void SetChildControlWidth(bool v) { detail::SetLayoutSetting(this, controlWidth_, v); }
    bool childControlHeight() const { return controlHeight_; }
    void SetChildControlHeight(bool v) { detail::SetLayoutSetting(this, controlHeight_, v); }
    bool childForceExpandWidth() const { return expandWidth_; }
    void SetChildForceExpandWidth(bool v) { detail::SetLayoutSetting(this, expandWidth_, v); }
    bool childForceExpandHeight() const { return expandHeight_; }
    void SetChildForceExpandHeight(bool v) { detail::SetLayoutSetting(this, expandHeight_, v); }
    bool reverseArrangement() const { return reverse_; }
    void SetReverseArrangement(bool v) { detail::SetLayoutSetting(this, reverse_, v); }

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                       float& flexible) const;

    float spacing_ = 0;
    bool controlWidth_ = true;
    bool controlHeight_ = true;
    bool expandWidth_ = true;
    bool expandHeight_ = true;
    bool reverse_ = false;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, false); }
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, true); }
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

// Cells of cellSize in rows (startAxis Horizontal) or columns, from startCorner, as many per
// row as fit unless a constraint fixes the number of columns or rows.
class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vector2 cellSize() const { return cellSize_; }
    void SetCellSize(Vector2 value) { detail::SetLayoutSetting(this, cellSize_, value); }
    Vector2 spacing() const { return spacing_; }
    void SetSpacing(Vector2 value) { detail::SetLayoutSetting(this, spacing_, value); }
    Corner startCorner() const { return startCorner_; }
    void SetStartCorner(Corner value) { detail::SetLayoutSetting(this, startCorner_, value); }
    Axis startAxis() const { return startAxis_; }
    void SetStartAxis(Axis value) { detail::SetLayoutSetting(this, startAxis_, value); }
    Constraint constraint() const { return constraint_; }
    void SetConstraint(Constraint value) { detail::SetLayoutSetting(this, constraint_, value); }
    int constraintCount() const { return constraintCount_; }
    // At least 1.
    void SetConstraintCount(int value) { detail::SetLayoutSetting(this, constraintCount_, value < 1 ? 1 : value); }

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

private:
    void SetCellsAlongAxis(int axis);

    Vector2 cellSize_{100, 100};
    Vector2 spacing_{};
    Corner startCorner_ = Corner::UpperLeft;
    Axis startAxis_ = Axis::Horizontal;
    Constraint constraint_ = Constraint::Flexible;
    int constraintCount_ = 2;
};

class ContentSizeFitter : public Behaviour, public ILayoutController {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };

    FitMode horizontalFit() const { return horizontalFit_; }
    void SetHorizontalFit(FitMode value) { detail::SetLayoutSetting(this, horizontalFit_, value); }
    FitMode verticalFit() const { return verticalFit_; }
    void SetVerticalFit(FitMode value) { detail::SetLayoutSetting(this, verticalFit_, value); }

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

private:
    FitMode horizontalFit_ = FitMode::Unconstrained;
    FitMode verticalFit_ = FitMode::Unconstrained;
};

class LayoutUtility {
public:
    static float GetMinSize(RectTransform* rect, int axis);
    static float GetPreferredSize(RectTransform* rect, int axis);
    static float GetFlexibleSize(RectTransform* rect, int axis);
};

class LayoutRebuilder {
public:
    // Lays out the subtree of rect now: sizes bottom-up, then rectangles top-down, width first.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    // Lays out every enabled canvas.
    static void RebuildAll();
    // Lays out what changed since the last call under the enabled canvases (the layout phase).
    static void RebuildChanged();
    // Has the layout phase lay rect out again, for layout inputs the engine does not see change
    // (an ILayoutElement whose sizes come from elsewhere).
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Elements laid out so far by the current engine, for tests and benchmarks.
    static std::uint64_t ElementsLaidOut();
};

}  // namespace engine
