/*
 * Records an object's local pose in Awake and puts it back in Recycle, while Store detaches and
 * deactivates it between uses. Neither one changes activeInstance or calls OnRecycle and OnStore;
 * that is left to the code using the object.
 */
#include "frame/PoolableObject.h"

namespace kl {

void PoolableObject::Awake() {
    engine::Transform* t = CachedTransform();
    defaultPosition = t->localPosition();
    defaultRotation = t->localRotation();
    defaultScale = t->localScale();
}

engine::Transform* PoolableObject::CachedTransform() {
    if (!cachedTransform_) cachedTransform_ = transform();
    return cachedTransform_.get();
}

void PoolableObject::Recycle() { Recycle(nullptr, true); }

void PoolableObject::Recycle(engine::Transform* parent, bool keepWorldPosition) {
    gameObject()->SetActive(true);
    SetParent(parent, keepWorldPosition);
    engine::Transform* t = CachedTransform();
    if (t == nullptr) return;
    // The pose is written after the parent changes, so it is relative to the new parent and
    // replaces whatever keepWorldPosition preserved.
    t->SetLocalPosition(defaultPosition);
    t->SetLocalRotation(defaultRotation);
    t->SetLocalScale(defaultScale);
}

void PoolableObject::Store() {
    SetParent(nullptr, true);
    engine::DontDestroyOnLoad(gameObject());
    gameObject()->SetActive(false);
}

void PoolableObject::SetParent(engine::Transform* parent, bool keepWorldPosition) {
    if (engine::Transform* t = CachedTransform()) t->SetParent(parent, keepWorldPosition);
}

}  // namespace kl
