#pragma once
// A two-state toggle whose target image shows its state: with a sprite swap, the sprite state's
// pressed sprite while on and the image's own sprite (kept when it starts) while off; with a
// colour tint, the pressed colour while on and the normal colour while off. It starts in
// defaulValue.
//
// A target graphic that is not an image, or another transition, is a set-up mistake: it is
// logged once and the toggle still works, without showing its state.

#include <memory>

#include "platform/engine/ui/Toggle.h"

namespace kl {

class KLToggleButton : public engine::Toggle {
public:
    // The state at start (the name is spelled so).
    bool defaulValue = false;

    std::shared_ptr<engine::Sprite> normalSprite() const { return normalSprite_; }

    void Start() override;

private:
    void OnToggleChanged(bool isOn);
    void UpdateVisual();

    std::shared_ptr<engine::Sprite> normalSprite_;
    bool reported_ = false;
};

}  // namespace kl
