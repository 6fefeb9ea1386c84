#pragma once
// Settings for a subtree of UI elements: alpha multiplies the colour of everything under it,
// interactable false makes the controls under it refuse input (they still block the pointer),
// blocksRaycasts false lets the pointer pass through everything under it. Groups multiply down
// the hierarchy unless one sets ignoreParentGroups.

#include "platform/engine/GameObject.h"

namespace engine {

class CanvasGroup : public Behaviour {
public:
    float alpha() const { return alpha_; }
    void SetAlpha(float value);
    bool interactable() const { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

    // The product of the alphas of the enabled groups on go and above it (1 without any).
    static float EffectiveAlpha(const GameObject* go);
    // False when an enabled group on go or above it is not interactable.
    static bool AllowsInteraction(const GameObject* go);
    // False when an enabled group on go or above it does not block raycasts.
    static bool AllowsRaycasts(const GameObject* go);

private:
    float alpha_ = 1;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace engine
