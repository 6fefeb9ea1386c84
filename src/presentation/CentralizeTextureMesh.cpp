/*
 * Looks up the mesh renderer once, then repositions the object from its current bounds at start
 * and on each Update.
 */
#include "presentation/CentralizeTextureMesh.h"

#include "platform/engine/GameObject.h"

namespace kl {

void CentralizeTextureMesh::Start() {
    meshRenderer_ = GetComponent<engine::MeshRenderer>();
    Centre();
}

void CentralizeTextureMesh::Update() { Centre(); }

void CentralizeTextureMesh::Centre() {
    if (!meshRenderer_) return;
    const engine::Vector3 extents = meshRenderer_->bounds().extents;
    const engine::Vector3 scale = transform()->lossyScale();
    if (scale.x == 0 || scale.y == 0) return;
    // World extents become local units: an x extent of 2 at scale 4 gives -0.5.
    transform()->SetLocalPosition({-extents.x / scale.x, extents.y / scale.y, 0});
}

}  // namespace kl
