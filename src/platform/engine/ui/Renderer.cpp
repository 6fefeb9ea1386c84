/*
 * Supplies what renderers share: a creation number, the sorting layer by name, and a world box
 * derived from the localBounds() of the concrete class.
 */
#include "platform/engine/ui/Renderer.h"

#include <algorithm>

#include "platform/engine/ui/SortingLayer.h"
#include "platform/engine/ui/UiState.h"

namespace engine {

// The index stays 0 until Awake has run.
void Renderer::Awake() { creationIndex_ = ++detail::Ui().nextRendererIndex; }

std::string Renderer::sortingLayerName() const { return SortingLayer::IDToName(sortingLayerID_); }

void Renderer::SetSortingLayerName(std::string_view name) { sortingLayerID_ = SortingLayer::NameToID(name); }

Bounds Renderer::bounds() const {
    Bounds local = localBounds();
    Vector3 lo = local.min(), hi = local.max();
    // Starts as a point at the transformed centre, so the world origin is not drawn in. Rotation
    // can make any corner the outermost, hence all eight.
    Bounds world(transform()->TransformPoint(local.center), Vector3::zero());
    const Vector3 corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                                {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    for (const auto& c : corners) world.Encapsulate(transform()->TransformPoint(c));
    return world;
}

Bounds MeshRenderer::localBounds() const {
    const IMeshSource* source = nullptr;
    gameObject()->ForEachComponent([&source](Component* c) {
        // The first source found wins. The cast is dynamic because IMeshSource is not derived from
        // Component.
        if (source == nullptr) source = dynamic_cast<const IMeshSource*>(c);
    });
    return source != nullptr ? source->MeshBounds() : Bounds{};
}

}  // namespace engine
