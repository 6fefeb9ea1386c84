#pragma once
// Sizes the cells of the grid layout on its object as fractions of a viewport, once, when it
// starts; a fraction of 0 leaves that side of the cell as it is.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/RectTransform.h"

namespace kl {

class CorrectGridCellByResolution : public engine::Behaviour {
public:
    float xViewPortPercentage = 0;
    float yViewPortPercentage = 0;
    engine::Ref<engine::RectTransform> viewport;

    void Start() override;

private:
    engine::Ref<engine::GridLayoutGroup> grid_;
};

}  // namespace kl
