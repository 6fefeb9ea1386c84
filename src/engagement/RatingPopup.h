#pragma once
// The placeholder rating prompt: a scene of its own, "KLRatingPopup", loaded additively over the
// game by IRatingProvider::ShowRatingPopUp. Its buttons call the rating module and then unload
// the prompt's scene.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Button.h"

namespace kl {

class RatingPopup : public engine::Behaviour {
public:
    static constexpr const char* SCENE_NAME = "KLRatingPopup";
    static constexpr int SORTING_ORDER = 1500;

    // Lets the current engine load the scene by name, from outside the build settings. Once per
    // engine; later calls do nothing.
    static void RegisterScene();

    engine::Ref<engine::Button> RateButton;
    engine::Ref<engine::Button> LaterButton;
    engine::Ref<engine::Button> NeverButton;

    void Rate();
    void Later();
    void Never();
    // Unloads the prompt's scene.
    void Close();

    void Start() override;
};

}  // namespace kl
