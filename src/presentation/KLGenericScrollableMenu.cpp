/*
 * Keeps a grid's rectangle as tall as its rows. Start finds the grid and rectangle and sizes once;
 * Update then compares the child count and width with those stored by the last Resize and
 * recomputes only on a difference.
 */
#include "presentation/KLGenericScrollableMenu.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/RectTransform.h"

namespace kl {

void KLGenericScrollableMenu::Start() {
    grid_ = GetComponent<engine::GridLayoutGroup>();
    rect_ = engine::ui::RectOf(gameObject());
    Resize();
}

void KLGenericScrollableMenu::Update() {
    // Without a grid or a rectangle the component stays idle.
    if (!grid_ || !rect_) return;
    if (CountChildren() != childCount_ || rect_->rect().width != width_) Resize();
}

int KLGenericScrollableMenu::CountChildren() const { return grid_ ? static_cast<int>(grid_->rectChildren().size()) : 0; }

float KLGenericScrollableMenu::ContentHeight(int children) const {
    // No children gives 0, without even the padding.
    if (!grid_ || children <= 0) return 0;
    const engine::Vector2 cell = grid_->cellSize();
    const engine::Vector2 spacing = grid_->spacing();
    const int count = grid_->constraintCount();
    int rows = 0;
    switch (grid_->constraint()) {
        case engine::GridLayoutGroup::Constraint::FixedColumnCount:
            // Division rounded up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
            rows = (children + count - 1) / count;
            break;
        case engine::GridLayoutGroup::Constraint::FixedRowCount:
            // Fewer children than the fixed row count fill only as many rows as there are
            // children.
            rows = std::min(children, count);
            break;
        case engine::GridLayoutGroup::Constraint::Flexible: {
            const float width = rect_ ? rect_->rect().width : 0;
            // For width 320, horizontal padding 20, cells 100 wide and spacing 10, 310 / 110
            // rounds down to 2 columns, so 7 children need 4 rows.
            const float step = cell.x + spacing.x;
            // The grid's own rule for how many cells fit across.
            const int columns =
                step <= 0
                    ? children
                    : std::max(1,
                               static_cast<int>(std::floor((width - grid_->padding().horizontal() + spacing.x + 0.001f) / step)));
            rows = (children + columns - 1) / columns;
            break;
        }
    }
    return static_cast<float>(grid_->padding().vertical()) + rows * cell.y + static_cast<float>(rows - 1) * spacing.y;
}

void KLGenericScrollableMenu::Resize() {
    if (!grid_ || !rect_) return;
    childCount_ = CountChildren();
    // The width first: a flexible grid's rows depend on it.
    rect_->SetSizeDelta({0, rect_->sizeDelta().y});
    rect_->SetSizeDelta({0, ContentHeight(childCount_)});
    // Stored after resizing, so the next Update compares against the width this change produced.
    width_ = rect_->rect().width;
}

}  // namespace kl
