/*
 * Logs and returns the sprite renderer's current bounds; spriteRenderer must be set before the
 * call.
 */
#include "presentation/BoundsGeneratorFromSprite.h"

#include "frame/Utils.h"

namespace kl {

engine::Bounds BoundsGeneratorFromSprite::GetBoundBox() {
    const engine::Bounds bounds = spriteRenderer->bounds();
    Utils::DebugLog({BoundsText(bounds)});
    return bounds;
}

}  // namespace kl
