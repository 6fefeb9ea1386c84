#pragma once
// Draw order by height: once per frame the sprite renderer's sorting order becomes
// -(y of the reference + offset) x distanceMultiplier, cut toward zero, so lower objects draw in
// front. The offset is a fraction of the renderer's half-height.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"
#include "platform/engine/ui/SpriteRenderer.h"

namespace kl {

class SortSpriteByYDistance : public engine::Behaviour {
public:
    float yOffsetRelative = 0;
    bool updateOffset = true;
    float distanceMultiplier = 10;
    // Its own transform when none is set.
    engine::Ref<engine::Transform> positionReference;

    float yOffset() const { return yOffset_; }

    void Start() override;
    void Update() override;

private:
    void ComputeOffset();

    float yOffset_ = 0;
    engine::Ref<engine::SpriteRenderer> renderer_;
};

}  // namespace kl
