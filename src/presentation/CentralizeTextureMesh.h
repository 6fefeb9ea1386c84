#pragma once
// Keeps a mesh (a text mesh, say) centred on its parent's origin: every frame its local position
// becomes (-extent x, extent y) of the renderer's world box, in its own scale. Skipped while an
// axis of its world scale is 0.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Renderer.h"

namespace kl {

class CentralizeTextureMesh : public engine::Behaviour {
public:
    void Start() override;
    void Update() override;

private:
    void Centre();

    engine::Ref<engine::MeshRenderer> meshRenderer_;
};

}  // namespace kl
