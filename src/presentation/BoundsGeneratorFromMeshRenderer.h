#pragma once
// The world box of a mesh renderer (a text mesh, say).

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Renderer.h"
#include "presentation/IBoundsGenerator.h"

namespace kl {

class BoundsGeneratorFromMeshRenderer : public engine::Behaviour, public IBoundsGenerator {
public:
    engine::Ref<engine::MeshRenderer> meshRenderer;

    engine::Bounds GetBoundBox() override;
};

}  // namespace kl
