/*
 * Derives the grid's cell size from the viewport at start, doing nothing when the grid or the
 * viewport is absent.
 */
#include "presentation/CorrectGridCellByResolution.h"

#include "platform/engine/GameObject.h"

namespace kl {

void CorrectGridCellByResolution::Start() {
    grid_ = GetComponent<engine::GridLayoutGroup>();
    if (!grid_ || !viewport) return;
    engine::Vector2 cell = grid_->cellSize();
    const engine::Vector2 size = viewport->rect().size();
    // A viewport 400 wide with a fraction of 0.25 gives cells 100 wide.
    if (xViewPortPercentage != 0) cell.x = size.x * xViewPortPercentage;
    if (yViewPortPercentage != 0) cell.y = size.y * yViewPortPercentage;
    grid_->SetCellSize(cell);
}

}  // namespace kl
