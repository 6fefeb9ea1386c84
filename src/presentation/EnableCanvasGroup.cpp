/*
 * Switches alpha, interactability and raycast blocking as one set, while the object itself stays
 * active. Both directions fetch the group through the same lazy lookup and do nothing when the
 * object has none.
 */
#include "presentation/EnableCanvasGroup.h"

#include "platform/engine/ui/CanvasGroup.h"

namespace kl {

void EnableCanvasGroup::Start() { canvasGroup_ = GetComponent<engine::CanvasGroup>(); }

// The lookup is repeated on each call while nothing is found, so a canvas group added later is
// still picked up.
engine::CanvasGroup* EnableCanvasGroup::Group() {
    // A button may call before the first frame has started this component.
    if (!canvasGroup_) canvasGroup_ = GetComponent<engine::CanvasGroup>();
    return canvasGroup_.get();
}

void EnableCanvasGroup::SetRenderer(bool enable) {
    if (enable) {
        EnableRenderer();
    } else {
        DisableRenderer();
    }
}

void EnableCanvasGroup::EnableRenderer() {
    engine::CanvasGroup* group = Group();
    if (group == nullptr) return;
    group->SetAlpha(1);
    group->SetInteractable(true);
    group->SetBlocksRaycasts(true);
}

void EnableCanvasGroup::DisableRenderer() {
    engine::CanvasGroup* group = Group();
    if (group == nullptr) return;
    group->SetAlpha(0);
    group->SetInteractable(false);
    group->SetBlocksRaycasts(false);
}

}  // namespace kl
