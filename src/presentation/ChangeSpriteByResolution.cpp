/*
 * Chooses a sprite by aspect ratio and height at start, then sizes it from the scene camera.
 */
#include "presentation/ChangeSpriteByResolution.h"

#include <cstdlib>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Screen.h"
#include "platform/engine/ui/SpriteRenderer.h"

namespace kl {

bool ChangeSpriteByResolution::CloseEnough(float a, float b) { return a - b < epsilon; }

void ChangeSpriteByResolution::Start() {
    const int width = engine::Screen::width();
    const int height = engine::Screen::height();
    if (width <= 0 || height <= 0) return;
    lastAspectRatio_ = static_cast<float>(width) / static_cast<float>(height);
    auto* renderer = GetComponent<engine::SpriteRenderer>();
    if (renderer == nullptr) return;
    // An entry 2000 or more away from the screen height is never chosen, and the renderer then
    // keeps its sprite. On equal distances the earlier entry stays.
    int bestDistance = 2000;
    for (const ImageByResolution& entry : images) {
        // At a screen aspect of 0.5, an entry for 0.5625 passes and one for 0.45 is skipped.
        if (!(lastAspectRatio_ - entry.aspectRatio < epsilon)) continue;
        const int distance = std::abs(entry.resolution - height);
        if (distance < bestDistance) {
            renderer->SetSprite(entry.image);
            bestDistance = distance;
        }
    }
    transform()->SetLocalScale({1, 1, 1});
    std::shared_ptr<engine::Sprite> shown = renderer->sprite();
    const float spriteHeight = shown ? shown->bounds().size().y : 0.f;
    // Without a sprite to measure there is nothing to fit.
    if (spriteHeight <= 0 || !sceneCamera) return;
    // The orthographic size is half the visible height: with size 3 and a sprite 4 high, k is 2 *
    // 6 / 4 = 3, and the sprite spans 12 units.
    const float k = 2.f * (2.f * sceneCamera->orthographicSize()) / spriteHeight;
    transform()->SetLocalScale({k, k, 0});
}

}  // namespace kl
