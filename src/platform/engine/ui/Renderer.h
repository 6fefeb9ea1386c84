#pragma once
// Renderers draw an object through the camera (Camera::main). Draw order among them: sorting
// layer, then sortingOrder, then farther (larger z) first, then creation order. Screen-space
// overlay canvases always come after (on top of) everything a camera shows.
//
// MeshRenderer takes its shape from an IMeshSource on the same object (TextMesh is one).

#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Bounds.h"

namespace engine {

class Renderer : public Behaviour {
public:
    // World-space box around what is drawn; an empty box at the object's position when there
    // is nothing to draw.
    Bounds bounds() const;
    // The same in the object's own space (before its transform).
    virtual Bounds localBounds() const = 0;

    int sortingLayerID() const { return sortingLayerID_; }
    void SetSortingLayerID(int id) { sortingLayerID_ = id; }
    std::string sortingLayerName() const;
    // Unknown names select "Default", as engines do.
    void SetSortingLayerName(std::string_view name);
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

    // Order of creation, the last tie-break of drawing.
    int creationIndex() const { return creationIndex_; }

    void Awake() override;

private:
    int sortingLayerID_ = 0;
    int sortingOrder_ = 0;
    int creationIndex_ = 0;
};

// What a MeshRenderer draws.
class IMeshSource {
public:
    virtual ~IMeshSource() = default;
    // Local-space box of the mesh.
    virtual Bounds MeshBounds() const = 0;
};

class MeshRenderer : public Renderer {
public:
    Bounds localBounds() const override;
};

}  // namespace engine
