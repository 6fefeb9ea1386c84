#pragma once
// Shows or hides a subtree through the canvas group on its own object: shown is opaque,
// interactable and hit by the pointer; hidden lets the pointer through to what lies below.

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace engine {
class CanvasGroup;
}

namespace kl {

class EnableCanvasGroup : public engine::Behaviour {
public:
    void SetRenderer(bool enable);
    void EnableRenderer();
    void DisableRenderer();

    // Its own canvas group, taken when it starts (or at the first call before that).
    engine::CanvasGroup* canvasGroup() const { return canvasGroup_.get(); }

    void Start() override;

private:
    engine::CanvasGroup* Group();

    engine::Ref<engine::CanvasGroup> canvasGroup_;
};

}  // namespace kl
