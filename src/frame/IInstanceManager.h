#pragma once
// Creation and destruction of scene objects through pools, and the record of objects kept across
// scene loads (KLInstanceManager.h holds the framework's implementation). Main thread only.

#include "frame/KLDebug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"

namespace kl {

class IInstanceManager {
public:
    virtual ~IInstanceManager() = default;

    // A copy under the parent: from the template's pool when it has one.
    virtual engine::GameObject* Instantiate(const engine::Prefab& tmpl, engine::Transform* parent = nullptr,
                                            bool keepWorldPosition = false) = 0;
    // A copy at the position and rotation (world space for new copies, local under the parent
    // for pooled ones).
    virtual engine::GameObject* Instantiate(const engine::Prefab& tmpl, engine::Vector3 position, float rotation,
                                            engine::Transform* parent) = 0;
    // Back into the pool when pooled, else destroyed at the end of the frame.
    virtual void Destroy(engine::GameObject* object) = 0;
    // The same at once; assets are never destroyed.
    virtual void DestroyImmediate(engine::GameObject* object, bool allowDestroyingAssets = false) = 0;
    // Kept across scene loads and recorded (once) so that DestroyAll destroys it.
    virtual void KeepAcrossScenes(engine::GameObject* object) = 0;
    // Every recorded object, last recorded first, at once (so that database objects close their
    // files before this returns); the record is empty afterwards.
    virtual void DestroyAll() = 0;
    virtual void PrewarmPool(const engine::Prefab& tmpl) = 0;
    virtual void PrewarmPool(const engine::Prefab& tmpl, int count) = 0;
    virtual void ClearPool(const engine::Prefab& tmpl) = 0;
    virtual void ClearAllPools() = 0;
    // DestroyAll, clear every pool and map, then build the pools again.
    virtual void Reset() = 0;

    void Destroy(engine::Component* component) {
        if (component != nullptr) Destroy(component->gameObject());
    }
    void DontDestroyOnLoad(engine::GameObject* object) { KeepAcrossScenes(object); }

    // The copy's T; when it has none the copy is given back (pooled or destroyed) and null returned.
    template <class T>
    T* InstantiateAs(const engine::Prefab& tmpl, engine::Transform* parent = nullptr, bool keepWorldPosition = false) {
        engine::GameObject* copy = Instantiate(tmpl, parent, keepWorldPosition);
        if (copy == nullptr) return nullptr;
        if (T* component = copy->GetComponent<T>()) return component;
        KLDebug::LogError("Can not get a component from the specified type");
        Destroy(copy);
        return nullptr;
    }
};

}  // namespace kl
