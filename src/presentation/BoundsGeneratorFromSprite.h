#pragma once
// The world box of a sprite renderer.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/SpriteRenderer.h"
#include "presentation/IBoundsGenerator.h"

namespace kl {

class BoundsGeneratorFromSprite : public engine::Behaviour, public IBoundsGenerator {
public:
    engine::Ref<engine::SpriteRenderer> spriteRenderer;

    engine::Bounds GetBoundBox() override;
};

}  // namespace kl
