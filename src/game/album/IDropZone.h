#pragma once
// Something a dragged object can be dropped on.

namespace engine {
class GameObject;
}

namespace game {

class IDropZone {
public:
    virtual ~IDropZone() = default;
    // True when the drop was accepted.
    virtual bool OnDropObject(engine::GameObject* droppedObject) = 0;
};

}  // namespace game
