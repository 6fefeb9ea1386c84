#pragma once
// Sizes an orthographic camera to show targetCameraSize world units above and below its centre,
// unless the visible half-width would then exceed maxCameraWidth: then the size shrinks to keep
// the half-width at maxCameraWidth. Acts when it starts and on AdjustCameraSize; skips while the
// screen has no size.

#include "platform/async/Event.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Camera.h"

namespace kl {

class CameraResizer : public engine::Behaviour {
public:
    float targetCameraSize = 2.844883f;
    float maxCameraWidth = 1.905064f;

    // The last resizer that adjusted its camera (null when gone).
    static CameraResizer* instance();
    // Raised after every adjustment.
    static async::Event<>& OnCameraAdjusted();

    void AdjustCameraSize();

    float aspectRatio() const { return aspectRatio_; }
    // The camera's size and half-width as they were before the last adjustment.
    float cameraSize() const { return cameraSize_; }
    float cameraWidth() const { return cameraWidth_; }

    void Start() override;

private:
    float aspectRatio_ = 0;
    float cameraSize_ = 0;
    float cameraWidth_ = 0;
    engine::Ref<engine::Camera> camera_;
};

}  // namespace kl
