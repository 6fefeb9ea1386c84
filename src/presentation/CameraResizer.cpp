/*
 * Fits an orthographic camera to the screen's aspect ratio, then raises a static event so that
 * listeners can follow the new size. Each adjustment also makes its object the one instance()
 * returns; a call skipped for a screen without size does neither.
 */
#include "presentation/CameraResizer.h"

#include <algorithm>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Screen.h"

namespace kl {
namespace {

engine::Ref<CameraResizer>& Last() {
    static engine::Ref<CameraResizer> last;
    return last;
}

}  // namespace

CameraResizer* CameraResizer::instance() { return Last().get(); }

async::Event<>& CameraResizer::OnCameraAdjusted() {
    static async::Event<> adjusted;
    return adjusted;
}

void CameraResizer::Start() {
    camera_ = GetComponent<engine::Camera>();
    AdjustCameraSize();
}

void CameraResizer::AdjustCameraSize() {
    const int width = engine::Screen::width();
    const int height = engine::Screen::height();
    if (width <= 0 || height <= 0) return;
    Last() = this;
    // Covers a call made before Start has looked up the camera.
    if (!camera_) camera_ = GetComponent<engine::Camera>();
    aspectRatio_ = static_cast<float>(width) / static_cast<float>(height);
    cameraSize_ = camera_->orthographicSize();
    cameraWidth_ = cameraSize_ * aspectRatio_;
    // With the defaults, an aspect of 0.5 allows 3.810128, so the target 2.844883 wins; at 0.75
    // the width limit gives about 2.540085.
    const float size = std::min(maxCameraWidth / aspectRatio_, targetCameraSize);
    if (camera_->orthographicSize() != size) camera_->SetOrthographicSize(size);
    OnCameraAdjusted().Raise();
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_CAMERARESIZER{"CameraResizer", [] { CameraResizer::OnCameraAdjusted().Clear(); }};
}  // namespace

}  // namespace kl
