#pragma once
// Keeps a sprite renderer on a sorting layer and order; with forceBehindFather, on its parent's
// layer one order below the parent's sprite, following the parent every frame.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/SpriteRenderer.h"

namespace kl {

class ForceSpriteBehindFather : public engine::Behaviour {
public:
    std::string SortingLayerName = "Default";
    int SortingOrder = 0;
    bool forceBehindFather = false;

    void OnEnable() override;
    void Update() override;

private:
    void Apply();

    engine::Ref<engine::SpriteRenderer> renderer_;
    engine::Ref<engine::SpriteRenderer> parentRenderer_;
};

}  // namespace kl
