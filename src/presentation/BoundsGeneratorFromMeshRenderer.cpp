/*
 * Reads the renderer's bounds anew at each call and logs them; meshRenderer must be set
 * beforehand.
 */
#include "presentation/BoundsGeneratorFromMeshRenderer.h"

#include "frame/Utils.h"

namespace kl {

engine::Bounds BoundsGeneratorFromMeshRenderer::GetBoundBox() {
    const engine::Bounds bounds = meshRenderer->bounds();
    Utils::DebugLog({BoundsText(bounds)});
    return bounds;
}

}  // namespace kl
