/*
 * Picks a camera's orthographic size once, at start. The height and the pixels per unit, taken
 * from a matching override or else the reference, give a raw size, which is then divided by a
 * whole number to bring it near the reference size.
 */
#include "presentation/PerfectPixel.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/Screen.h"

namespace kl {

float PerfectOverride::GetReferenceOrthographicSize(float height) const {
    const std::int32_t range = maxReferenceOrthographicSize - minReferenceOrthographicSize;
    // A single height would divide by zero.
    if (range == 0) return minPPU;
    // Linear between the ends: for heights 1000 to 2000 and 100 to 200 pixels per unit, a height
    // of 1500 gives 150.
    return minPPU + (maxPPU - minPPU) * (height - static_cast<float>(minReferenceOrthographicSize)) / static_cast<float>(range);
}

float PerfectPixel::GetCurrentHeight() const {
    if (forceHeight) return static_cast<float>(forceHeight->height);
    return static_cast<float>(engine::Screen::height());
}

void PerfectPixel::Start() {
    const float height = GetCurrentHeight();
    lastSize_ = height;
    float pixelsPerUnit = referencePixelsPerUnit;
    if (overrideOrthoSize) {
        auto found = std::find_if(overrides.begin(), overrides.end(), [height](const PerfectOverride& o) {
            return static_cast<float>(o.minReferenceOrthographicSize) <= height &&
                   height <= static_cast<float>(o.maxReferenceOrthographicSize);
        });
        if (found != overrides.end()) pixelsPerUnit = found->GetReferenceOrthographicSize(height);
    }
    // No screen, or settings that would give an infinite or undefined size: leave the camera.
    if (height <= 0 || referencePixelsPerUnit <= 0 || referenceOrthographicSize <= 0 || pixelsPerUnit <= 0) return;
    const float reference = static_cast<float>(referenceOrthographicSize) / referencePixelsPerUnit * 0.5f;
    const float size = height / pixelsPerUnit * 0.5f;
    // At least 1, so a small screen does not lead to a division by zero. Height 1920 at 100 pixels
    // per unit gives 9.6 against a reference of 3.2 (640 high), so the multiple is 3 and the
    // camera gets 3.2.
    const float multiple = std::max(1.f, std::nearbyint(size / reference));
    engine::Camera* camera = GetComponent<engine::Camera>();
    if (camera != nullptr) camera->SetOrthographicSize(size / multiple);
}

}  // namespace kl
