#pragma once
// Listener lists for the pointer events of its object, bound in scene builders (a debug
// button's press and release, a widget's drag...). Each entry runs its listeners with the
// event's data.

#include <map>

#include "platform/engine/input/EventHandlers.h"
#include "platform/engine/ui/UIEvent.h"

namespace engine {

enum class EventTriggerType {
    PointerEnter,
    PointerExit,
    PointerDown,
    PointerUp,
    PointerClick,
    InitializePotentialDrag,
    BeginDrag,
    Drag,
    EndDrag,
    Drop
};

class EventTrigger : public Behaviour,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler {
public:
    using Callback = UIEvent<PointerEventData&>;

    // The list for one kind of event (made empty on first use).
    Callback& Entry(EventTriggerType type) { return entries_[type]; }
    bool HasEntry(EventTriggerType type) const { return entries_.count(type) > 0; }

    void OnPointerEnter(PointerEventData& e) override { Run(EventTriggerType::PointerEnter, e); }
    void OnPointerExit(PointerEventData& e) override { Run(EventTriggerType::PointerExit, e); }
    void OnPointerDown(PointerEventData& e) override { Run(EventTriggerType::PointerDown, e); }
    void OnPointerUp(PointerEventData& e) override { Run(EventTriggerType::PointerUp, e); }
    void OnPointerClick(PointerEventData& e) override { Run(EventTriggerType::PointerClick, e); }
    void OnInitializePotentialDrag(PointerEventData& e) override { Run(EventTriggerType::InitializePotentialDrag, e); }
    void OnBeginDrag(PointerEventData& e) override { Run(EventTriggerType::BeginDrag, e); }
    void OnDrag(PointerEventData& e) override { Run(EventTriggerType::Drag, e); }
    void OnEndDrag(PointerEventData& e) override { Run(EventTriggerType::EndDrag, e); }
    void OnDrop(PointerEventData& e) override { Run(EventTriggerType::Drop, e); }

private:
    void Run(EventTriggerType type, PointerEventData& e) {
        auto it = entries_.find(type);
        if (it != entries_.end()) it->second.Invoke(e);
    }
    std::map<EventTriggerType, Callback> entries_;
};

}  // namespace engine
