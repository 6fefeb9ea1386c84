#pragma once
// A panel that covers exactly the screen's safe area (the part without notches and rounded
// corners), in its parent canvas's units. It sits on a UI element whose parent carries a canvas
// and follows the hub's screen-size event while enabled.
//
// A panel without a parent, or whose parent has no canvas, fails with ArgumentNullException
// ("Parent transform is null", "Must have Parent Canvas") when it wakes, is enabled or is moved.
// While the screen has no size (a minimised window) the panel keeps its last layout.

#include "platform/async/Event.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Rect.h"
#include "platform/engine/ui/RectTransform.h"

namespace kl {

class KLSafeArea : public engine::Behaviour {
public:
    // Whole-pixel distances of the safe area from the screen's edges.
    engine::RectOffset GetSafeAreaOffsets() const;

    // Lays the panel over the current safe area (the screen-size event does it).
    void UpdateSafeArea();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTransformParentChanged() override;

private:
    void TakeReferences();

    engine::Ref<engine::RectTransform> rectTransform_;
    engine::Ref<engine::RectTransform> parentRectTransform_;
    async::Subscription screenSizeChanged_;
};

}  // namespace kl
