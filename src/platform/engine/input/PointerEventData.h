#pragma once
// What the event system knows about one pointer (the mouse is pointer 0; touches count from 0
// too), handed to every pointer handler, and one hit of a raycast.

#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace engine {

class BaseRaycaster;
class EventSystem;

struct RaycastResult {
    Ref<GameObject> gameObject;
    BaseRaycaster* module = nullptr;
    float distance = 0;
    int index = 0;         // place in its raycaster's own list
    int depth = 0;         // draw order within its canvas (higher is on top)
    int sortingLayer = 0;  // layer value
    int sortingOrder = 0;
    Vector3 worldPosition{};
    Vector2 screenPosition{};

    bool isValid() const { return module != nullptr && gameObject; }
};

class PointerEventData {
public:
    explicit PointerEventData(EventSystem* eventSystem = nullptr) : eventSystem_(eventSystem) {}

    EventSystem* eventSystem() const { return eventSystem_; }

    int pointerId = 0;
    // Screen pixels, lower-left origin.
    Vector2 position{};
    // Movement since the last event of this pointer.
    Vector2 delta{};
    Vector2 pressPosition{};
    // Seconds (unscaled time) of the last press.
    double clickTime = 0;
    int clickCount = 0;

    // The object under the pointer now, and the hit that found it.
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    // The object the pointer is over (the hit object).
    Ref<GameObject> pointerEnter;
    // The handler object that received the down (nullptr once a drag took the pointer).
    Ref<GameObject> pointerPress;
    // The object that was hit at the press, handler or not.
    Ref<GameObject> rawPointerPress;
    // The object that receives drag events (found at the press).
    Ref<GameObject> pointerDrag;
    // Objects entered and not exited, innermost first.
    std::vector<Ref<GameObject>> hovered;

    bool eligibleForClick = false;
    bool dragging = false;
    // A potential-drag handler may clear it so that the drag starts with the first move.
    bool useDragThreshold = true;

    // Set by a handler to tell the event system it took the event (informational).
    bool used = false;
    void Use() { used = true; }

    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }

private:
    EventSystem* eventSystem_;
};

}  // namespace engine
