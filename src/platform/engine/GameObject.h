#pragma once
// Scene objects. The engine owns every object; code keeps raw pointers only for the moment and
// Ref<T> across frames. Create objects with GameObject::Create (or from a template with
// Instantiate, Prefab.h); destroy them with engine::Destroy.
//
//   GameObject* go = GameObject::Create("Player");
//   auto* mover = go->AddComponent<Mover>(3.5f);   // constructor arguments, then Awake, OnEnable
//   go->transform()->SetParent(parent->transform(), false);
//   engine::Destroy(go);                           // in phase 10 of this frame, with children
//
// An object is active in the hierarchy when it and all its ancestors are active. Deactivating
// stops the routines of its behaviours (disabling a behaviour does not).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

namespace engine {

// A component type may list components it needs: AddComponent adds the missing ones first.
//   class Image : public Behaviour { public: using RequiredComponents = Requires<CanvasRenderer>; };
template <class... Ts>
struct Requires;

namespace detail {
Component* AttachComponent(GameObject* owner, std::unique_ptr<Component> component);
// Every object of the current engine, in creation order; destroyed ones read as null.
const std::vector<std::unique_ptr<GameObject>>& AllObjects();
// Every behaviour of the current engine, in the order attached; destroyed ones read as null.
const std::vector<Behaviour*>& AllBehaviours();
// The layout's inputs on this object changed: its rectangle, its children, its active state, or
// a component that takes part in layout. The layout phase lays out what that affects.
void MarkLayoutChanged(GameObject* go);
// Every layout's inputs changed (how text is measured, say).
void MarkAllLayoutChanged();
// Hands the marks over and forgets them (the layout phase); all: MarkAllLayoutChanged was called.
void TakeLayoutChanges(std::vector<Ref<GameObject>>& out, bool& all);
// While one lives, marks are not taken: the layout itself is setting rectangles.
class LayoutMarksOff {
public:
    LayoutMarksOff();
    ~LayoutMarksOff();
    LayoutMarksOff(const LayoutMarksOff&) = delete;
    LayoutMarksOff& operator=(const LayoutMarksOff&) = delete;
};
GameObject* CreateObject(std::string name, std::unique_ptr<Transform> transform);
void LogAddTransformRefused(const GameObject* owner);
}  // namespace detail

class GameObject final : public Object {
public:
    // A new active object at the root of the active scene (or of the scene being built).
    static GameObject* Create(std::string name = "New Game Object");
    // The same as a child of parent, at local zero.
    static GameObject* Create(std::string name, Transform* parent);
    // An object whose transform is a T (a Transform subclass).
    template <class T>
    requires std::is_base_of_v<Transform, T>
    static GameObject* CreateWith(std::string name = "New Game Object", Transform* parent = nullptr);

    // The first active object with this name, or nullptr.
    static GameObject* Find(std::string_view name);

    ~GameObject() override;

    Transform* transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    Scene scene() const;

    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    // Adds a T built from the arguments; it wakes at once when the object is active (else at
    // its first activation, or at the end of the builder that is running).
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetOrAddComponent();
    // Searches this object first, then its descendants depth first, in child order. Inactive
    // objects are skipped unless includeInactive (this object is searched either way).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object, then its ancestors.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Every live component, the transform first, in the order added.
    std::vector<Component*> GetAllComponents() const;
    // Calls f(Component*) for each of them without copying the list; components added meanwhile
    // are visited too.
    template <class F>
    void ForEachComponent(F&& f) const;
    // The kinds (ComponentKinds.h) of its live components.
    std::uint32_t componentKinds() const { return kinds_; }
    // Calls f(T*) for each live component having every bit of kindBits, in order, while f returns
    // true; false when f stopped it. T is the type the kind stands for.
    template <class T, class F>
    bool ForEachOfKind(std::uint32_t kindBits, F&& f) const;

    // Destroy was asked for and the end of the frame has not come yet.
    bool IsPendingDestroy() const { return pendingDestroy_; }

private:
    friend struct detail::EngineInternals;
    friend void detail::MarkLayoutChanged(GameObject* go);
    friend void detail::TakeLayoutChanges(std::vector<Ref<GameObject>>& out, bool& all);

    GameObject() = default;

    template <class T>
    void CollectInChildren(bool includeInactive, bool firstOnly, std::vector<T*>& out) const;

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;  // destroyed ones are null until the end of the frame
    std::string tag_;
    int sceneHandle_ = 0;
    int registryIndex_ = -1;
    std::uint32_t kinds_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool destroying_ = false;
    bool layoutMarked_ = false;
};

template <>
struct Requires<> {
    static void AddTo(GameObject*) {}
};
template <class... Ts>
struct Requires {
    static void AddTo(GameObject* go) { (go->GetOrAddComponent<Ts>(), ...); }
};

// --- destruction and lookup -------------------------------------------------------------------

// Destroys the object (with its children) or the component in phase 10 of this frame. A
// second call is ignored. Assets are never destroyed this way (logged and ignored).
void Destroy(Object* object);
// The same at once: OnDisable and OnDestroy run inside the call and Refs read null after it.
// Memory is kept until the end of the frame, so code still on the stack stays safe.
void DestroyImmediate(Object* object);
template <class T>
void Destroy(const Ref<T>& object) {
    Destroy(dynamic_cast<Object*>(object.get()));
}
template <class T>
void DestroyImmediate(const Ref<T>& object) {
    DestroyImmediate(dynamic_cast<Object*>(object.get()));
}

// Keeps a root object (and its subtree) when single-mode scene loads replace the scenes. For a
// component, its object. A child object is refused with a warning, as only roots can move.
void DontDestroyOnLoad(Object* object);

// The first component of type T on any object (active objects only unless includeInactive),
// in object creation order.
template <class T>
T* FindObjectOfType(bool includeInactive = false);
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

// --- templates --------------------------------------------------------------------------------

template <class T>
requires std::is_base_of_v<Transform, T> GameObject* GameObject::CreateWith(std::string name, Transform* parent) {
    GameObject* go = detail::CreateObject(std::move(name), std::make_unique<T>());
    if (parent != nullptr) go->transform()->SetParent(parent, false);
    return go;
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    if constexpr (std::is_base_of_v<Transform, T>) {
        detail::LogAddTransformRefused(this);
        return nullptr;
    } else {
        if constexpr (requires { typename T::RequiredComponents; }) {
            T::RequiredComponents::AddTo(this);
        }
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        if (detail::AttachComponent(this, std::move(component)) == nullptr) return nullptr;
        return raw;
    }
}

template <class F>
void GameObject::ForEachComponent(F&& f) const {
    // By index: a component added meanwhile moves the list, and destroyed ones stay as null slots.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c != nullptr && !c->IsDestroyed()) f(c);
    }
}

template <class T, class F>
bool GameObject::ForEachOfKind(std::uint32_t kindBits, F&& f) const {
    if ((kinds_ & kindBits) != kindBits) return true;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c == nullptr || (c->kinds() & kindBits) != kindBits || c->IsDestroyed()) continue;
        T* t;
        if constexpr (std::is_base_of_v<Component, T>) {
            t = static_cast<T*>(c);
        } else {
            t = dynamic_cast<T*>(c);
        }
        if (t != nullptr && !f(t)) return false;
    }
    return true;
}

template <class T>
T* GameObject::GetComponent() const {
    for (const auto& c : components_) {
        if (c) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (c) {
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
    }
    return out;
}

template <class T>
T* GameObject::GetOrAddComponent() {
    if (T* existing = GetComponent<T>()) return existing;
    return AddComponent<T>();
}

template <class T>
void GameObject::CollectInChildren(bool includeInactive, bool firstOnly, std::vector<T*>& out) const {
    for (const auto& c : components_) {
        if (c) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                out.push_back(t);
                if (firstOnly) return;
            }
        }
    }
    for (Transform* child : transform_->children()) {
        GameObject* go = child->gameObject();
        if (!includeInactive && !go->activeInHierarchy()) continue;
        go->CollectInChildren(includeInactive, firstOnly, out);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(includeInactive, true, out);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(includeInactive, false, out);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (Transform* t = transform_; t != nullptr; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (!includeInactive && !go->activeInHierarchy()) continue;
        if (T* found = go->GetComponent<T>()) return found;
    }
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponents() const {
    return gameObject_ ? gameObject_->GetComponents<T>() : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInParent<T>(includeInactive) : nullptr;
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (const auto& go : detail::AllObjects()) {
        if (!go || go->IsDestroyed()) continue;
        if (!includeInactive && !go->activeInHierarchy()) continue;
        for (T* t : go->template GetComponents<T>()) out.push_back(t);
    }
    return out;
}

template <class T>
T* FindObjectOfType(bool includeInactive) {
    for (const auto& go : detail::AllObjects()) {
        if (!go || go->IsDestroyed()) continue;
        if (!includeInactive && !go->activeInHierarchy()) continue;
        if (T* t = go->template GetComponent<T>()) return t;
    }
    return nullptr;
}

}  // namespace engine
