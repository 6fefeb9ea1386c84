#pragma once
// The UI event system: turns the frame's pointer input into pointer events on UI elements.
//
// One EventSystem with a StandaloneInputModule on its object (the usual "EventSystem" object;
// EventSystem::Ensure() makes one when none exists) processes, in phase 1 of every frame and
// in arrival order, the pointer events of Input::PointerEvents():
//   down  the topmost hit (all raycasters, canvases in order, canvas groups, masks and inactive
//         objects respected) is found; the first object from it upwards with a down handler
//         gets OnPointerDown and becomes the press target (else the first with a click
//         handler); the first with a drag handler becomes the drag target and gets
//         OnInitializePotentialDrag. A down on an object another pointer already presses or
//         drags is ignored, with everything that pointer does until it goes up.
//   move  enter/exit as the hit changes; once the pointer has moved pixelDragThreshold from
//         the press (at once when the target cleared useDragThreshold) the drag target gets
//         OnBeginDrag, then OnDrag on every move. A started drag cancels the click; when the
//         press target is not the drag target it gets OnPointerUp at that moment.
//   up    OnPointerUp to the press target; OnPointerClick when the handler under the pointer
//         is the press target and no drag started; when dragging, OnDrop to the first drop
//         handler under the pointer, then OnEndDrag to the drag target.
// The element that got the press keeps the pointer: later events of that pointer go to it
// wherever the pointer is. Handlers that throw are logged; the others still run.

#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/input/BaseRaycaster.h"
#include "platform/engine/input/EventHandlers.h"
#include "platform/engine/input/PointerEventData.h"

namespace engine {

class EventSystem : public Behaviour {
public:
    static constexpr const char* OBJECT_NAME = "EventSystem";
    static constexpr int DEFAULT_DRAG_THRESHOLD = 10;

    // The first enabled event system (in the order enabled), or nullptr.
    static EventSystem* current();
    // The current one; when there is none, a new active object "EventSystem" with an
    // EventSystem and a StandaloneInputModule, kept across scene loads.
    static EventSystem* Ensure();

    int pixelDragThreshold() const { return pixelDragThreshold_; }
    void SetPixelDragThreshold(int pixels) { pixelDragThreshold_ = pixels; }

    // Every hit under eventData.position from every enabled raycaster, topmost first.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;
    // The topmost object under a screen point (hit by any raycaster), or nullptr.
    GameObject* ObjectAt(Vector2 screenPoint) const;

    // The state of a pointer that is down, or nullptr.
    const PointerEventData* PointerData(int pointerId) const;
    // True while some pointer is down over (pressing or dragging) an object of the UI.
    bool IsPointerOverGameObject(int pointerId = 0) const;

    // Delivers one pointer event now (the frame does this with Input::PointerEvents()).
    void ProcessPointerEvent(const PointerEvent& event);
    // Ends every pointer (up events without clicks), as when the application loses focus.
    void CancelAllPointers();

    ~EventSystem() override;
    void OnEnable() override;
    void OnDisable() override;

    struct PointerState;

private:
    void Down(PointerState& s, Vector2 position);
    void Move(PointerState& s, Vector2 position);
    void Up(PointerState& s, Vector2 position, bool cancelled);
    RaycastResult TopHit(PointerEventData& data) const;
    void UpdateHover(PointerEventData& data, GameObject* over);
    bool Taken(const PointerState& by, GameObject* target) const;

    int pixelDragThreshold_ = DEFAULT_DRAG_THRESHOLD;
    int enableOrder_ = 0;
    std::vector<std::unique_ptr<PointerState>> pointers_;
    // Pointers dropped while one of their events may still be running; freed with the object.
    std::vector<std::unique_ptr<PointerState>> retired_;
    int depth_ = 0;
};

// Marks the object as able to drive an event system; processing happens only when the current
// event system's object has one that is active and enabled.
class StandaloneInputModule : public Behaviour {
public:
    // Ends the pointers when the application loses focus (touches do not outlive it).
    void OnApplicationFocus(bool focused) override;
};

// Sending one event by hand, as the event system does.
namespace events {

// The first object from go upwards with an active handler of type H, or nullptr.
template <class H>
GameObject* GetEventHandler(GameObject* go);
// Calls f on every active handler H on go; true when there was one.
template <class H, class F>
bool Execute(GameObject* go, F&& f);
// Execute on GetEventHandler<H>(go); returns the object that handled it, or nullptr.
template <class H, class F>
GameObject* ExecuteHierarchy(GameObject* go, F&& f);

namespace detail {
bool IsActiveHandler(Component* c);
void LogHandlerFailure(Component* c, const std::type_info& handler, const std::exception_ptr& error);
}  // namespace detail

template <class H>
GameObject* GetEventHandler(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t != nullptr; t = t->parent()) {
        for (Component* c : t->gameObject()->GetAllComponents()) {
            if (dynamic_cast<H*>(c) != nullptr && detail::IsActiveHandler(c)) return t->gameObject();
        }
    }
    return nullptr;
}

template <class H, class F>
bool Execute(GameObject* go, F&& f) {
    if (go == nullptr || go->IsDestroyed()) return false;
    bool any = false;
    for (Component* c : go->GetAllComponents()) {
        auto* h = dynamic_cast<H*>(c);
        if (h == nullptr || !detail::IsActiveHandler(c)) continue;
        any = true;
        Ref<Component> alive(c);
        try {
            f(*h);
        } catch (...) {
            detail::LogHandlerFailure(c, typeid(H), std::current_exception());
        }
        if (!alive || go->IsDestroyed()) break;
    }
    return any;
}

template <class H, class F>
GameObject* ExecuteHierarchy(GameObject* go, F&& f) {
    GameObject* target = GetEventHandler<H>(go);
    if (target == nullptr) return nullptr;
    Execute<H>(target, std::forward<F>(f));
    return target;
}

}  // namespace events
}  // namespace engine
