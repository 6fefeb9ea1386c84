#pragma once
// Something that finds what lies under a screen point: the graphic raycaster of a canvas, or
// one of the game's own. Enabled raycasters are known to the event system, which asks them all
// and merges their hits topmost first (EventSystem::RaycastAll); code may also ask chosen
// raycasters itself, in its own order (drop targets).

#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/input/PointerEventData.h"

namespace engine {

class Camera;

class BaseRaycaster : public Behaviour {
public:
    // Appends the hits under eventData.position, topmost first.
    virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) = 0;
    // The camera through which it sees (nullptr for screen overlays).
    virtual Camera* eventCamera() const { return nullptr; }
    // Larger values are asked first when the event system merges hits.
    virtual int sortOrderPriority() const;
    virtual int renderOrderPriority() const;

    void OnEnable() override;
    void OnDisable() override;
};

// Every enabled raycaster, in the order they were enabled.
std::vector<BaseRaycaster*> ActiveRaycasters();

}  // namespace engine
