/*
 * Both hooks run the same write, so a name or order changed between waking and starting still
 * takes effect; without a mesh renderer nothing happens.
 */
#include "presentation/ForceSortingLayer.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Renderer.h"

namespace kl {

void ForceSortingLayer::Awake() { Apply(); }

void ForceSortingLayer::Start() { Apply(); }

void ForceSortingLayer::Apply() {
    auto* renderer = GetComponent<engine::MeshRenderer>();
    if (renderer == nullptr) return;
    renderer->SetSortingLayerName(SortingLayerName);
    renderer->SetSortingOrder(SortingOrder);
}

}  // namespace kl
