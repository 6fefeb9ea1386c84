/*
 * Keeps the enabled raycasters in the shared UI state: enabling appends, disabling removes, and
 * callers get a separate list of raw pointers to walk.
 */
#include "platform/engine/input/BaseRaycaster.h"

#include <limits>

#include "platform/engine/ui/UiState.h"

namespace engine {

// The lowest int, so a raycaster without its own priority sorts behind one that returns anything
// larger.
int BaseRaycaster::sortOrderPriority() const { return std::numeric_limits<int>::min(); }
int BaseRaycaster::renderOrderPriority() const { return std::numeric_limits<int>::min(); }

void BaseRaycaster::OnEnable() {
    detail::EnsureUiHooks();
    detail::Ui().raycasters.push_back(Ref<BaseRaycaster>(this));
}

void BaseRaycaster::OnDisable() {
    auto& list = detail::Ui().raycasters;
    std::erase_if(list, [this](const Ref<BaseRaycaster>& r) { return !r || r.get() == this; });
}

std::vector<BaseRaycaster*> ActiveRaycasters() {
    auto& list = detail::Ui().raycasters;
    detail::Compact(list);
    std::vector<BaseRaycaster*> out;
    for (auto& r : list) {
        if (r->isActiveAndEnabled()) out.push_back(r.get());
    }
    return out;
}

}  // namespace engine
