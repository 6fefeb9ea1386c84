/*
 * Turns the screen height into one factor at start and applies it to all three axes.
 */
#include "presentation/AdjustScaleByResolution.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Screen.h"

namespace kl {

float AdjustScaleByResolution::ScaleFor(int screenHeight) const {
    const float height = static_cast<float>(screenHeight);
    const float target = static_cast<float>(targetResolution);
    if (linear) return height / target;
    // With a target of 2272, a height of 1137 gives 0.25, 1136 gives 0.5 and 568 gives 1.
    if (height > target * 0.5f) return 0.25f;
    if (height > target * 0.25f) return 0.5f;
    return 1.f;
}

void AdjustScaleByResolution::Start() {
    const float factor = ScaleFor(engine::Screen::height());
    transform()->SetLocalScale({factor, factor, factor});
}

}  // namespace kl
