#pragma once
// The content of a scroll menu laid out by a grid on the same object: its height follows the
// grid's rows, so the menu scrolls exactly over its items. The height is the rows times the
// cell height, plus the spacing between rows and the grid's top and bottom padding; rows come
// from the grid's constraint (or, when flexible, from how many cells fit across its width).
// Counted again whenever the number of laid-out children or the width changes.

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace engine {
class GridLayoutGroup;
class RectTransform;
}  // namespace engine

namespace kl {

class KLGenericScrollableMenu : public engine::Behaviour {
public:
    // The laid-out children when last counted.
    int childCount() const { return childCount_; }
    // The height for that many children with the grid as it is now.
    float ContentHeight(int children) const;

    void Start() override;
    void Update() override;

private:
    int CountChildren() const;
    void Resize();

    engine::Ref<engine::GridLayoutGroup> grid_;
    engine::Ref<engine::RectTransform> rect_;
    int childCount_ = -1;
    float width_ = -1;
};

}  // namespace kl
