#pragma once
// Picks, when it starts, the sprite made for the resolution nearest to the screen height among
// the entries made for the screen's aspect ratio or a wider one, and scales the renderer so the
// sprite spans twice the scene camera's visible height. Skipped while the screen has no size.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/Sprite.h"

namespace kl {

struct ImageByResolution {
    std::int32_t resolution = 0;
    std::shared_ptr<engine::Sprite> image;
    float aspectRatio = 0;
};

class ChangeSpriteByResolution : public engine::Behaviour {
public:
    static constexpr float epsilon = 1.2e-7f;

    std::vector<ImageByResolution> images;
    engine::Ref<engine::Camera> sceneCamera;

    // a - b < epsilon (one-sided: any a below b qualifies).
    static bool CloseEnough(float a, float b);

    float lastAspectRatio() const { return lastAspectRatio_; }

    void Start() override;

private:
    float lastAspectRatio_ = 0;
};

}  // namespace kl
