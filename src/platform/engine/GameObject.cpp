/*
 * Carries out the life of objects and components: creation, waking, activation, destruction and
 * the record of layout changes. The public functions are mostly thin calls into EngineInternals. A
 * behaviour passes from Attach to Wake, then to Enable, which queues it for RunStart; Disable and
 * the destroy functions take it back out. Wake, Enable, Disable and RunStart set their flag before
 * sending the message, since a message may call back into these same functions. Destroy only
 * queues; RunDestroyQueue does the work, and Flush afterwards frees the memory.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>
#include <utility>

#include "platform/engine/EngineState.h"
#include "platform/engine/Log.h"

namespace engine {
namespace {

// A local static is built on first use, so classifiers can be registered from other files whatever
// the order of static initialisation.
std::vector<ComponentClassifier>& Classifiers() {
    // Filled while the program starts (static initialisation), read afterwards.
    static std::vector<ComponentClassifier> classifiers;
    return classifiers;
}

// Joins the bits of all classifiers. Attach stores the result once, so a classifier registered
// later does not affect components already attached.
std::uint32_t Classify(const Component& c) {
    std::uint32_t kinds = dynamic_cast<const Behaviour*>(&c) != nullptr ? kind::BEHAVIOUR : 0;
    for (ComponentClassifier classifier : Classifiers()) kinds |= classifier(c);
    return kinds;
}

}  // namespace

void AddComponentClassifier(ComponentClassifier classifier) { Classifiers().push_back(classifier); }

namespace detail {

// --- creation ---------------------------------------------------------------------------------

GameObject* EngineInternals::CreateObject(std::string name, std::unique_ptr<Transform> transform) {
    Engine::Impl& e = Require();
    std::unique_ptr<GameObject> go(new GameObject());
    go->SetName(std::move(name));
    transform->gameObject_ = go.get();
    go->transform_ = transform.get();
    go->components_.push_back(std::move(transform));
    // The innermost scene being built wins, so objects made by a scene's builder land in that
    // scene and not in the active one.
    int scene = e.buildingScenes.empty() ? e.activeScene : e.buildingScenes.back();
    go->sceneHandle_ = scene;
    SceneRoots(scene).push_back(go.get());
    // The index is taken before the push, so it is the slot the object is about to fill;
    // DestroyObjectNow uses it to find the owning pointer without a search.
    go->registryIndex_ = static_cast<int>(e.objects.size());
    GameObject* raw = go.get();
    e.objects.push_back(std::move(go));
    return raw;
}

Component* EngineInternals::Attach(GameObject* owner, std::unique_ptr<Component> component) {
    Engine::Impl& e = Require();
    // destroying_ is tested too, so an OnDisable or OnDestroy message cannot add components to an
    // object that is on its way out. The refused component is freed when this returns.
    if (owner == nullptr || owner->IsDestroyed() || owner->destroying_) {
        Log::Error("[" + component->TypeName() + "] cannot be added to a destroyed object");
        return nullptr;
    }
    component->gameObject_ = owner;
    component->kinds_ = Classify(*component);
    owner->kinds_ |= component->kinds_;
    Component* raw = component.get();
    owner->components_.push_back(std::move(component));
    if ((raw->kinds_ & kind::BEHAVIOUR) != 0) {
        auto* b = static_cast<Behaviour*>(raw);
        b->registryIndex_ = static_cast<int>(e.behaviours.size());
        e.behaviours.push_back(b);
        // Inside a build scope the wake is put off, so that Awake sees the finished object.
        // Outside one, a component on an inactive object stays asleep until PropagateActive
        // reaches it.
        if (e.buildScopeDepth > 0) {
            b->deferredWake_ = true;
            e.deferredWake.emplace_back(b);
        } else if (owner->activeInHierarchy_) {
            Wake(b);
        }
    }
    return raw;
}

void EngineInternals::EndBuildScope() {
    Engine::Impl& e = Require();
    if (--e.buildScopeDepth > 0) return;
    // The list is taken out first because Awake may open a build scope of its own, which fills and
    // drains deferredWake again. The depth is 0 by now, so components added by an Awake outside
    // such a scope wake at once.
    auto list = std::move(e.deferredWake);
    e.deferredWake.clear();
    for (auto& ref : list) {
        Behaviour* b = ref.get();
        if (b == nullptr || !b->deferredWake_) continue;
        // Cleared just before this behaviour's turn. Until then PropagateActive leaves it alone,
        // which keeps the order of adding; afterwards, one on an inactive object can be woken by a
        // later activation.
        b->deferredWake_ = false;
        GameObject* go = b->gameObject_;
        if (!b->awoken_ && go != nullptr && go->activeInHierarchy_ && !go->destroying_) Wake(b);
    }
}

// --- life messages ----------------------------------------------------------------------------

void EngineInternals::Wake(Behaviour* b) {
    if (b->awoken_) return;
    // Set first, so that an Awake which activates its own object does not get a second Awake.
    b->awoken_ = true;
    Guard(b, "Awake", [b] { b->Awake(); });
    // Awake may have destroyed this behaviour, switched it off or deactivated its object; in each
    // case OnEnable must not follow. SetEnabled(false) inside Awake sends no OnDisable, as Enable
    // has not run yet.
    if (b->IsDestroyed() || b->pendingDestroy_) return;
    GameObject* go = b->gameObject_;
    if (b->enabled_ && go->activeInHierarchy_ && !go->destroying_) Enable(b);
}

void EngineInternals::Enable(Behaviour* b) {
    if (b->activeAndEnabled_ || !b->awoken_) return;
    b->activeAndEnabled_ = true;
    if ((b->kinds_ & kind::LAYOUT_INPUTS) != 0) MarkLayoutChanged(b->gameObject_);
    // startQueued_ keeps a behaviour from being queued twice: enable, disable and enable again
    // before the Start phase leaves one entry and gives one Start.
    if (!b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        Require().pendingStart.emplace_back(b);
    }
    Guard(b, "OnEnable", [b] { b->OnEnable(); });
}

void EngineInternals::Disable(Behaviour* b) {
    // Lets callers disable without checking first: OnDisable is sent only if Enable went before
    // it.
    if (!b->activeAndEnabled_) return;
    b->activeAndEnabled_ = false;
    if ((b->kinds_ & kind::LAYOUT_INPUTS) != 0) MarkLayoutChanged(b->gameObject_);
    Guard(b, "OnDisable", [b] { b->OnDisable(); });
}

void EngineInternals::RunStart(Behaviour* b) {
    if (b == nullptr) return;
    b->startQueued_ = false;
    // One that was disabled meanwhile is queued again when it comes back.
    if (b->started_ || !b->activeAndEnabled_) return;
    // Set before Start and not reset here, so a Start that throws is not tried again.
    b->started_ = true;
    Guard(b, "Start", [b] { b->Start(); });
}

void EngineInternals::SetEnabled(Behaviour* b, bool value) {
    if (b->enabled_ == value) return;
    // The wish is stored even when it cannot take effect yet; Wake and PropagateActive read it
    // once the object is active.
    b->enabled_ = value;
    GameObject* go = b->gameObject_;
    if (!b->awoken_ || go == nullptr || !go->activeInHierarchy_ || go->destroying_ || b->IsDestroyed()) return;
    if (value) {
        Enable(b);
    } else {
        Disable(b);
    }
}

void EngineInternals::SetActive(GameObject* go, bool value) {
    if (go->activeSelf_ == value || go->IsDestroyed()) return;
    go->activeSelf_ = value;
    MarkLayoutChanged(go);
    Transform* parent = go->transform_->parent();
    // Under an inactive parent only activeSelf_ changes: activeInHierarchy_ stays false and no
    // message goes out. A root counts as having an active parent.
    PropagateActive(go, parent == nullptr || parent->gameObject()->activeInHierarchy_);
}

void EngineInternals::PropagateActive(GameObject* go, bool parentActive) {
    bool now = go->activeSelf_ && parentActive;
    // No change here means none below either, so the whole subtree can be skipped.
    if (now == go->activeInHierarchy_ || go->destroying_) return;
    go->activeInHierarchy_ = now;
    Engine::Impl& e = Require();
    // Goes by index and reads the size each time, because a message may add components and so move
    // the vector's storage. Destroyed components leave null slots, which the cast turns into null.
    for (std::size_t i = 0; i < go->components_.size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(go->components_[i].get());
        if (b == nullptr) continue;
        if (now) {
            if (!b->awoken_) {
                // One that still waits for its build scope is left to EndBuildScope.
                if (!b->deferredWake_) Wake(b);
            } else if (b->enabled_) {
                Enable(b);
            }
        } else {
            Disable(b);
            // Deactivating an object also ends its behaviours' routines. SetEnabled(false) calls
            // Disable alone and does not stop them.
            e.routines.StopAllOf(b);
        }
        if (go->activeInHierarchy_ != now) return;  // a message changed it again; that call propagated
    }
    auto children = go->transform_->children();
    for (Transform* child : children) {
        // A child that is switched off itself stays inactive, and its own children are then not
        // visited.
        if (child->gameObject() != nullptr && !child->IsDestroyed()) PropagateActive(child->gameObject(), now);
    }
}

// --- destruction ------------------------------------------------------------------------------

void EngineInternals::Destroy(Object* object) {
    if (object == nullptr || object->IsDestroyed()) return;
    Engine::Impl& e = Require();
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        if (go->pendingDestroy_ || go->destroying_) return;
        go->pendingDestroy_ = true;
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (dynamic_cast<Transform*>(c) != nullptr) {
            Log::Error("[" + c->TypeName() + "] a transform cannot be destroyed; destroy its object instead");
            return;
        }
        // A second Destroy of the same component adds no second entry.
        if (c->pendingDestroy_) return;
        c->pendingDestroy_ = true;
    } else {
        Log::Warning("[" + object->TypeName() + "] assets are not destroyed");
        return;
    }
    // Until the queue runs, the object stays active and goes on receiving messages.
    e.destroyQueue.emplace_back(object);
}

// Sends the messages and marks the item destroyed before returning, but the memory stays until
// Flush.
void EngineInternals::DestroyImmediate(Object* object) {
    if (object == nullptr || object->IsDestroyed()) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        DestroyObjectNow(go);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (dynamic_cast<Transform*>(c) != nullptr) {
            Log::Error("[" + c->TypeName() + "] a transform cannot be destroyed; destroy its object instead");
            return;
        }
        DestroyComponentNow(c);
    } else {
        Log::Warning("[" + object->TypeName() + "] assets are not destroyed");
    }
}

namespace {
void CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* child : go->transform()->children()) CollectSubtree(child->gameObject(), out);
}
}  // namespace

void EngineInternals::DestroyObjectNow(GameObject* go) {
    if (go == nullptr || go->IsDestroyed() || go->destroying_) return;
    Engine::Impl& e = Require();
    std::vector<GameObject*> tree;
    CollectSubtree(go, tree);
    // The whole subtree is marked before any message goes out, so a message that destroys,
    // activates or enables part of it again has no effect.
    for (GameObject* o : tree) o->destroying_ = true;
    auto behavioursOf = [](GameObject* o) {
        // A separate list of behaviours, so a message that changes components_ does not disturb
        // the loop over it.
        std::vector<Behaviour*> out;
        for (auto& c : o->components_) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.push_back(b);
        }
        return out;
    };
    // Each pass covers the whole subtree before the next begins: with a parent P and a child C,
    // the order is OnDisable of P, OnDisable of C, then OnDestroy of P, OnDestroy of C.
    for (GameObject* o : tree) {
        for (Behaviour* b : behavioursOf(o)) Disable(b);
    }
    // Comes after all OnDisable messages, so routines those started are stopped as well.
    for (GameObject* o : tree) {
        for (Behaviour* b : behavioursOf(o)) e.routines.StopAllOf(b);
    }
    for (GameObject* o : tree) {
        for (Behaviour* b : behavioursOf(o)) {
            // A behaviour that never woke gets no OnDestroy, just as it got no Awake.
            if (b->awoken_ && !b->IsDestroyed()) Guard(b, "OnDestroy", [b] { b->OnDestroy(); });
        }
    }
    // Detach the subtree's root from its parent or its scene.
    Transform* t = go->transform_;
    if (Transform* parent = t->parent_) {
        MarkLayoutChanged(parent->gameObject());
        std::erase(parent->children_, t);
        t->parent_ = nullptr;
    } else {
        std::erase(SceneRoots(go->sceneHandle_), go);
    }
    // Children a message added meanwhile go with it.
    tree.clear();
    CollectSubtree(go, tree);
    for (GameObject* o : tree) {
        o->destroying_ = true;
        for (auto& c : o->components_) {
            if (!c) continue;
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                // Once more, for routines that an OnDestroy started.
                e.routines.StopAllOf(b);
                // A null keeps the other indices valid for loops now running over the list; Flush
                // closes the gap.
                if (b->registryIndex_ >= 0) e.behaviours[b->registryIndex_] = nullptr;
                b->registryIndex_ = -1;
                e.registryHoles = true;
            }
            c->MarkDestroyed();
        }
        o->MarkDestroyed();
        if (o->registryIndex_ >= 0) {
            // Ownership moves to the trash, leaving a null in objects, and `o` stays readable for
            // the lines below.
            e.trashObjects.push_back(std::move(e.objects[o->registryIndex_]));
            o->registryIndex_ = -1;
            e.registryHoles = true;
        }
    }
}

void EngineInternals::DestroyComponentNow(Component* c) {
    if (c == nullptr || c->IsDestroyed()) return;
    Engine::Impl& e = Require();
    GameObject* owner = c->gameObject_;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (owner != nullptr && owner->destroying_) return;  // goes with its object
        Disable(b);
        e.routines.StopAllOf(b);
        if (b->awoken_) Guard(b, "OnDestroy", [b] { b->OnDestroy(); });
        if (c->IsDestroyed()) return;
        // Catches routines that OnDestroy itself started.
        e.routines.StopAllOf(b);
        if (b->registryIndex_ >= 0) e.behaviours[b->registryIndex_] = nullptr;
        b->registryIndex_ = -1;
        e.registryHoles = true;
    }
    c->MarkDestroyed();
    if (owner != nullptr) {
        for (auto& slot : owner->components_) {
            if (slot.get() == c) {
                // The slot stays behind as a null, so the other components keep their places while
                // a loop by index may be running over them.
                e.trashComponents.push_back(std::move(slot));
                break;
            }
        }
        // Bits joined with OR cannot be taken out singly, as another component may share them.
        // With kinds 1 and 3 the union is 3; without the second it must become 1, so it is built
        // anew.
        owner->kinds_ = 0;
        for (const auto& slot : owner->components_) {
            if (slot) owner->kinds_ |= slot->kinds_;
        }
        e.ownersWithHoles.emplace_back(owner);
    }
}

void EngineInternals::RunDestroyQueue() {
    Engine::Impl& e = Require();
    // An OnDestroy may queue more. If A's OnDestroy calls Destroy(B), B goes in the next round of
    // this same call, not a frame later.
    while (!e.destroyQueue.empty()) {
        auto batch = std::move(e.destroyQueue);
        e.destroyQueue.clear();
        for (auto& ref : batch) {
            Object* o = ref.get();
            // The item may be gone already, for instance a child whose parent came earlier in the
            // batch.
            if (o == nullptr) continue;
            if (auto* go = dynamic_cast<GameObject*>(o)) {
                DestroyObjectNow(go);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                DestroyComponentNow(c);
            }
        }
    }
}

void EngineInternals::Flush() {
    Engine::Impl& e = Require();
    if (e.registryHoles) {
        std::erase(e.behaviours, nullptr);
        // Closing holes shifts what follows: [A, null, C] becomes [A, C], and C's index goes from
        // 2 to 1. No loop by index over these lists may be running at this point.
        for (std::size_t i = 0; i < e.behaviours.size(); ++i) e.behaviours[i]->registryIndex_ = static_cast<int>(i);
        std::erase(e.objects, nullptr);
        for (std::size_t i = 0; i < e.objects.size(); ++i) e.objects[i]->registryIndex_ = static_cast<int>(i);
        e.registryHoles = false;
    }
    for (auto& ref : e.ownersWithHoles) {
        // Held as Ref, so an owner destroyed after losing a component is passed over.
        if (GameObject* go = ref.get()) std::erase(go->components_, nullptr);
    }
    e.ownersWithHoles.clear();
    std::erase_if(e.pendingStart, [](const Ref<Behaviour>& r) { return !r; });
    // Destructors might touch the engine; free outside the lists.
    while (!e.trashObjects.empty() || !e.trashComponents.empty()) {
        auto objects = std::move(e.trashObjects);
        auto components = std::move(e.trashComponents);
        e.trashObjects.clear();
        e.trashComponents.clear();
        components.clear();
        objects.clear();
    }
}

void EngineInternals::KeepAcrossLoads(Object* object) {
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (go == nullptr) {
        if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject_;
    }
    if (go == nullptr || go->IsDestroyed()) return;
    if (go->transform_->parent() != nullptr) {
        Log::Warning("DontDestroyOnLoad only works for root objects: '" + go->name() + "' has a parent");
        return;
    }
    Engine::Impl& e = Require();
    if (go->sceneHandle_ == e.keepScene) return;
    // The old root list is found through sceneHandle_, so the object leaves it before MoveToScene
    // is called.
    std::erase(SceneRoots(go->sceneHandle_), go);
    SceneRoots(e.keepScene).push_back(go);
    MoveToScene(go, e.keepScene);
}

}  // namespace detail

// --- GameObject -------------------------------------------------------------------------------

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
    return detail::EngineInternals::CreateObject(std::move(name), std::make_unique<Transform>());
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
    GameObject* go = Create(std::move(name));
    // The object starts as a scene root and is moved under the parent here; false means its world
    // position is not preserved.
    if (parent != nullptr) go->transform()->SetParent(parent, false);
    return go;
}

// Tests objects in creation order and returns the first active match, so an older object hides a
// newer one of the same name. The cost grows with the number of objects.
GameObject* GameObject::Find(std::string_view name) {
    for (const auto& go : detail::AllObjects()) {
        if (go && !go->IsDestroyed() && go->activeInHierarchy() && go->name() == name) return go.get();
    }
    return nullptr;
}

void GameObject::SetActive(bool value) { detail::EngineInternals::SetActive(this, value); }

Scene GameObject::scene() const { return IsDestroyed() ? Scene() : Scene(sceneHandle_); }

// Returns a separate list, so the caller may add or destroy components while going through it. The
// transform comes first, since CreateObject puts it there.
std::vector<Component*> GameObject::GetAllComponents() const {
    std::vector<Component*> out;
    for (const auto& c : components_) {
        if (c && !c->IsDestroyed()) out.push_back(c.get());
    }
    return out;
}

namespace detail {
Component* AttachComponent(GameObject* owner, std::unique_ptr<Component> component) {
    return EngineInternals::Attach(owner, std::move(component));
}
// Entries can be null until Flush, so callers must test them. Without an engine a shared empty
// list is returned, which keeps the reference valid.
const std::vector<std::unique_ptr<GameObject>>& AllObjects() {
    static const std::vector<std::unique_ptr<GameObject>> none;
    auto* e = EngineInternals::Current();
    return e ? e->objects : none;
}
const std::vector<Behaviour*>& AllBehaviours() {
    static const std::vector<Behaviour*> none;
    auto* e = EngineInternals::Current();
    return e ? e->behaviours : none;
}

// layoutMarked_ keeps an object from being listed twice. Marks made while they are switched off
// are dropped, not put off; once everything counts as changed, single marks would add nothing.
void MarkLayoutChanged(GameObject* go) {
    if (go == nullptr || go->layoutMarked_) return;
    auto* e = EngineInternals::Current();
    if (e == nullptr || e->layoutMarksOff > 0 || e->layoutAllChanged) return;
    go->layoutMarked_ = true;
    e->layoutChanged.emplace_back(go);
}

// Works even while single marks are switched off.
void MarkAllLayoutChanged() {
    if (auto* e = EngineInternals::Current()) e->layoutAllChanged = true;
}

void TakeLayoutChanges(std::vector<Ref<GameObject>>& out, bool& all) {
    out.clear();
    auto* e = EngineInternals::Current();
    if (e == nullptr) {
        all = false;
        return;
    }
    out.swap(e->layoutChanged);
    for (const auto& ref : out) {
        // Clearing the flag lets a change made after this call be listed again for the next one.
        // Objects marked before everything was marked are still in `out` when `all` is true.
        if (GameObject* go = ref.get()) go->layoutMarked_ = false;
    }
    all = std::exchange(e->layoutAllChanged, false);
}

// A counter, not a flag, so these can nest: marks count again when the last one ends.
LayoutMarksOff::LayoutMarksOff() {
    if (auto* e = EngineInternals::Current()) ++e->layoutMarksOff;
}
LayoutMarksOff::~LayoutMarksOff() {
    if (auto* e = EngineInternals::Current()) --e->layoutMarksOff;
}
GameObject* CreateObject(std::string name, std::unique_ptr<Transform> transform) {
    return EngineInternals::CreateObject(std::move(name), std::move(transform));
}
void LogAddTransformRefused(const GameObject* owner) {
    Log::Error("'" + owner->name() + "' already has a transform; a second one cannot be added");
}
}  // namespace detail

void Destroy(Object* object) { detail::EngineInternals::Destroy(object); }
void DestroyImmediate(Object* object) { detail::EngineInternals::DestroyImmediate(object); }
void DontDestroyOnLoad(Object* object) { detail::EngineInternals::KeepAcrossLoads(object); }

}  // namespace engine
