/*
 * Runs each pointer from press to release and calls the UI handlers along the way. ProcessUiInput
 * hands the frame's events one by one to the current event system, where ProcessPointerEvent finds
 * the pointer's state by id and passes it to Down, Move or Up. Those raycast at the new position,
 * update the hover chain and call handlers, keeping the press and drag targets for the pointer's
 * later events. Because a handler can disable the system or feed in further events, finished
 * states wait in retired_ until an event arrives while no other is in progress.
 */
#include "platform/engine/input/EventSystem.h"

#include <algorithm>
#include <set>

#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/Time.h"
#include "platform/engine/TypeName.h"
#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/UiState.h"

namespace engine {

// One pointer from its down to its up. It is held by unique_ptr so that its address, which Down,
// Move and Up keep as a reference while handlers run, survives changes to the vectors that own it.
struct EventSystem::PointerState {
    explicit PointerState(EventSystem* es, int id) : data(es) { data.pointerId = id; }
    PointerEventData data;
    // Set when the down landed on something another pointer holds. The state still stays in
    // pointers_, so a repeated down of the same id is dropped and its up clears it away.
    bool ignored = false;
};

namespace events::detail {

bool IsActiveHandler(Component* c) {
    if (c == nullptr || c->IsDestroyed()) return false;
    if (auto* b = dynamic_cast<Behaviour*>(c)) return b->isActiveAndEnabled();
    // A component that is not a Behaviour has no enabled flag to ask, so an active object is
    // enough.
    return c->gameObject() != nullptr && c->gameObject()->activeInHierarchy();
}

void LogHandlerFailure(Component* c, const std::type_info& handler, const std::exception_ptr& error) {
    LogException(RuntimeTypeName(*c), SimpleTypeName(handler), error);
}

}  // namespace events::detail

namespace {

using events::Execute;
using events::ExecuteHierarchy;
using events::GetEventHandler;

// Strict "a before b" order for sorting hits. Between modules, camera depth decides first, but
// only when both have a camera, then the two priorities. Larger values win except for distance and
// index, where the nearer and the earlier hit come first.
bool ResultFirst(const RaycastResult& a, const RaycastResult& b) {
    if (a.module != b.module) {
        Camera* ca = a.module->eventCamera();
        Camera* cb = b.module->eventCamera();
        if (ca != nullptr && cb != nullptr && ca->depth() != cb->depth()) return ca->depth() > cb->depth();
        if (a.module->sortOrderPriority() != b.module->sortOrderPriority())
            return a.module->sortOrderPriority() > b.module->sortOrderPriority();
        if (a.module->renderOrderPriority() != b.module->renderOrderPriority())
            return a.module->renderOrderPriority() > b.module->renderOrderPriority();
    }
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    // Depth is compared only within one module; between modules it is passed over and distance
    // decides.
    if (a.module == b.module && a.depth != b.depth) return a.depth > b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
}

bool HasActiveInputModule(const EventSystem* es) {
    bool found = false;
    es->gameObject()->ForEachComponent([&found](Component* c) {
        auto* m = found ? nullptr : dynamic_cast<StandaloneInputModule*>(c);
        if (m != nullptr && m->isActiveAndEnabled()) found = true;
    });
    return found;
}

}  // namespace

// Phase 1: the frame's pointer events to the current event system.
void ProcessUiInput() {
    EventSystem* es = EventSystem::current();
    if (es == nullptr || !HasActiveInputModule(es)) return;
    const auto& pending = Input::PointerEvents();
    if (pending.empty()) return;
    Ref<EventSystem> alive(es);
    // Handlers run inside this loop, so it walks its own copy of the events, and the Ref together
    // with the test before each event stops delivery once a handler has destroyed or disabled the
    // system.
    const auto events = pending;
    for (const auto& ev : events) {
        if (!alive || !alive->isActiveAndEnabled()) return;
        alive->ProcessPointerEvent(ev);
    }
}

EventSystem::~EventSystem() = default;

EventSystem* EventSystem::current() {
    auto& list = detail::Ui().eventSystems;
    detail::Compact(list);
    // OnEnable appends to this list, so the first active entry is the one enabled longest ago.
    for (auto& es : list) {
        if (es->isActiveAndEnabled()) return es.get();
    }
    return nullptr;
}

EventSystem* EventSystem::Ensure() {
    if (EventSystem* es = current()) return es;
    GameObject* go = GameObject::Create(OBJECT_NAME);
    auto* es = go->AddComponent<EventSystem>();
    go->AddComponent<StandaloneInputModule>();
    DontDestroyOnLoad(go);
    return es;
}

void EventSystem::OnEnable() {
    detail::EnsureUiHooks();
    auto& s = detail::Ui();
    enableOrder_ = ++s.nextEnableOrder;
    s.eventSystems.push_back(Ref<EventSystem>(this));
}

void EventSystem::OnDisable() {
    auto& list = detail::Ui().eventSystems;
    std::erase_if(list, [this](const Ref<EventSystem>& e) { return !e || e.get() == this; });
    // Pointers do not carry over to another event system. A handler of this very event
    // system may be what disabled it, so the states stay allocated until it goes.
    for (auto& p : pointers_) retired_.push_back(std::move(p));
    pointers_.clear();
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
    results.clear();
    for (BaseRaycaster* r : ActiveRaycasters()) {
        SafeCall("EventSystem", "Raycast", [&] { r->Raycast(eventData, results); });
    }
    // Stable, so hits that tie on every criterion keep the order in which the raycasters appended
    // them.
    std::stable_sort(results.begin(), results.end(), ResultFirst);
}

GameObject* EventSystem::ObjectAt(Vector2 screenPoint) const {
    PointerEventData data(const_cast<EventSystem*>(this));
    data.position = screenPoint;
    std::vector<RaycastResult> hits;
    RaycastAll(data, hits);
    return hits.empty() ? nullptr : hits.front().gameObject.get();
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
    for (const auto& p : pointers_) {
        if (p->data.pointerId == pointerId) return &p->data;
    }
    return nullptr;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    const PointerEventData* d = PointerData(pointerId);
    // A state exists only between down and up, so a released pointer gives false. So does an
    // ignored one, since Down returns before setting any of these three.
    return d != nullptr && (d->pointerEnter || d->pointerPress || d->pointerDrag);
}

RaycastResult EventSystem::TopHit(PointerEventData& data) const {
    std::vector<RaycastResult> hits;
    RaycastAll(data, hits);
    return hits.empty() ? RaycastResult{} : hits.front();
}

// True when another pointer that is not itself ignored has target as its press or drag target.
// Down asks this before it calls any handler, so a refused press leaves no trace on the UI.
bool EventSystem::Taken(const PointerState& by, GameObject* target) const {
    if (target == nullptr) return false;
    for (const auto& p : pointers_) {
        if (p.get() == &by || p->ignored) continue;
        if (p->data.pointerPress.get() == target || p->data.pointerDrag.get() == target) return true;
    }
    return false;
}

// Hover covers the hit object and all its parents. Objects that left the chain get exit first,
// then new ones get enter, from the hit object upwards; a parent shared by the old and new hit
// gets neither. Passing nullptr empties the chain, so everything still hovered gets an exit.
void EventSystem::UpdateHover(PointerEventData& data, GameObject* over) {
    std::vector<GameObject*> chain;
    for (Transform* t = over ? over->transform() : nullptr; t != nullptr; t = t->parent()) chain.push_back(t->gameObject());
    auto inChain = [&](GameObject* go) { return std::find(chain.begin(), chain.end(), go) != chain.end(); };
    // A copy, because data.hovered can be read by the handlers called below and is replaced only
    // at the end.
    auto old = data.hovered;
    for (auto& h : old) {
        if (h && !inChain(h.get())) Execute<IPointerExitHandler>(h.get(), [&](IPointerExitHandler& x) { x.OnPointerExit(data); });
    }
    std::vector<Ref<GameObject>> now;
    for (GameObject* go : chain) {
        bool was = std::any_of(old.begin(), old.end(), [&](const Ref<GameObject>& h) { return h.get() == go; });
        if (!was) Execute<IPointerEnterHandler>(go, [&](IPointerEnterHandler& x) { x.OnPointerEnter(data); });
        now.emplace_back(go);
    }
    std::erase_if(now, [](const Ref<GameObject>& r) { return !r; });
    data.hovered = std::move(now);
    data.pointerEnter = over;
}

void EventSystem::Down(PointerState& s, Vector2 position) {
    PointerEventData& data = s.data;
    data.position = position;
    data.delta = {};
    data.pressPosition = position;
    data.eligibleForClick = true;
    data.dragging = false;
    data.useDragThreshold = true;
    data.used = false;
    RaycastResult hit = TopHit(data);
    data.pointerCurrentRaycast = hit;
    data.pointerPressRaycast = hit;
    GameObject* over = hit.gameObject.get();

    GameObject* pressTarget = GetEventHandler<IPointerDownHandler>(over);
    if (pressTarget == nullptr) pressTarget = GetEventHandler<IPointerClickHandler>(over);
    GameObject* dragTarget = GetEventHandler<IDragHandler>(over);
    // Either target is enough: if one finger drags a list, a second finger on a button inside it
    // finds the button free but the list taken, and is ignored.
    if (Taken(s, pressTarget) || Taken(s, dragTarget)) {
        // Another finger holds it: this one does nothing until it goes up.
        s.ignored = true;
        return;
    }

    UpdateHover(data, over);
    GameObject* pressed = ExecuteHierarchy<IPointerDownHandler>(over, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
    // Looked up again rather than reusing pressTarget, because the enter and down handlers have
    // run since and may have changed which objects have active handlers. The drag target below is
    // also looked up late.
    if (pressed == nullptr) pressed = GetEventHandler<IPointerClickHandler>(over);
    data.clickTime = Time::unscaledTime();
    data.clickCount = 1;
    data.pointerPress = pressed;
    data.rawPointerPress = over;
    data.pointerDrag = GetEventHandler<IDragHandler>(over);
    if (GameObject* drag = data.pointerDrag.get()) {
        Execute<IInitializePotentialDragHandler>(drag,
                                                 [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
    }
}

void EventSystem::Move(PointerState& s, Vector2 position) {
    PointerEventData& data = s.data;
    // Taken before position is overwritten, so delta is the step since the pointer's previous
    // event.
    data.delta = position - data.position;
    data.position = position;
    if (s.ignored) return;
    RaycastResult hit = TopHit(data);
    data.pointerCurrentRaycast = hit;
    UpdateHover(data, hit.gameObject.get());

    GameObject* drag = data.pointerDrag.get();
    if (drag == nullptr) return;
    if (!data.dragging) {
        // Measured from the press, not from the last move, so slow movement adds up. With the
        // default threshold of 10, a press at (100, 100) moved to (104, 103) is 5 away and waits;
        // at (106, 108) it is exactly 10 away and the drag starts.
        float moved = Vector2::Distance(data.pressPosition, position);
        if (data.useDragThreshold && moved < static_cast<float>(pixelDragThreshold_)) return;
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
        data.dragging = true;
    }
    // A drag takes the pointer from a press target that does not drag, and ends the click.
    data.eligibleForClick = false;
    if (data.pointerPress && data.pointerPress.get() != data.pointerDrag.get()) {
        GameObject* press = data.pointerPress.get();
        // Cleared before the call, so the final Up finds no press target and does not send
        // OnPointerUp a second time.
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
        Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    }
    if (GameObject* d = data.pointerDrag.get()) Execute<IDragHandler>(d, [&](IDragHandler& h) { h.OnDrag(data); });
}

// Ends the pointer in a fixed order: up, click, drop, end of drag, then exits. A cancelled pointer
// skips click and drop but still gets the others, so handlers can undo their pressed or dragging
// state.
void EventSystem::Up(PointerState& s, Vector2 position, bool cancelled) {
    PointerEventData& data = s.data;
    data.delta = position - data.position;
    data.position = position;
    if (s.ignored) return;
    RaycastResult hit = TopHit(data);
    data.pointerCurrentRaycast = hit;
    GameObject* over = hit.gameObject.get();

    if (GameObject* press = data.pointerPress.get()) {
        Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    }
    GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(over);
    // pointerPress is tested again because the up handler may have destroyed it. The comparison
    // drops the click when the finger was lifted over an object with a different click handler.
    if (!cancelled && data.eligibleForClick && data.pointerPress && data.pointerPress.get() == clickHandler) {
        Execute<IPointerClickHandler>(clickHandler, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    }
    if (!cancelled && data.dragging && data.pointerDrag) {
        ExecuteHierarchy<IDropHandler>(over, [&](IDropHandler& h) { h.OnDrop(data); });
    }
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    // A drag target whose threshold was never reached got no OnBeginDrag, so it gets no OnEndDrag
    // either.
    if (data.dragging) {
        if (GameObject* d = data.pointerDrag.get()) Execute<IEndDragHandler>(d, [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    }
    data.dragging = false;
    data.pointerDrag = nullptr;
    UpdateHover(data, nullptr);
}

void EventSystem::ProcessPointerEvent(const PointerEvent& event) {
    // States retired by earlier events are no longer on anyone's stack unless we are inside one.
    if (depth_ == 0) retired_.clear();
    ++depth_;
    // Lowers the depth on each way out, including the early returns in the switch. A handler that
    // calls ProcessPointerEvent runs at depth 1 or more, where retired_ is left alone, because the
    // outer call may still be using a state in it.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    auto it = std::find_if(pointers_.begin(), pointers_.end(),
                           [&](const std::unique_ptr<PointerState>& p) { return p->data.pointerId == event.pointerId; });
    switch (event.kind) {
        case PointerEvent::Kind::Down: {
            if (it != pointers_.end()) return;  // already down
            pointers_.push_back(std::make_unique<PointerState>(this, event.pointerId));
            // A handler may add or remove pointers and so move the vector's elements; the state
            // itself stays where it is.
            PointerState* s = pointers_.back().get();
            Down(*s, event.position);
            return;
        }
        case PointerEvent::Kind::Move:
            // Moves of a pointer that is not down are dropped, so hover events come only between a
            // press and its release.
            if (it == pointers_.end()) return;
            Move(**it, event.position);
            return;
        case PointerEvent::Kind::Up: {
            if (it == pointers_.end()) return;
            // Out of the list first: handlers may cause other events of this pointer.
            std::unique_ptr<PointerState> s = std::move(*it);
            pointers_.erase(it);
            Up(*s, event.position, false);
            // Kept rather than freed, since this up may have been sent from a handler of the same
            // pointer's down or move, which still refers to the state.
            retired_.push_back(std::move(s));
            return;
        }
    }
}

void EventSystem::CancelAllPointers() {
    // The list is emptied before any handler runs, so PointerData no longer finds these pointers,
    // and one that goes down meanwhile is not cancelled with them.
    auto all = std::move(pointers_);
    pointers_.clear();
    // Each ends at its last known position, which makes its delta zero.
    for (auto& s : all) Up(*s, s->data.position, true);
    for (auto& s : all) retired_.push_back(std::move(s));
}

void StandaloneInputModule::OnApplicationFocus(bool focused) {
    if (focused) return;
    // Only event systems on this module's own object are cancelled.
    for (auto* es : GetComponents<EventSystem>()) {
        if (es->isActiveAndEnabled()) es->CancelAllPointers();
    }
}

}  // namespace engine
