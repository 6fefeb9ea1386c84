#pragma once
// The component on every pooled copy: which template it came from, whether it is handed out,
// and the pose it goes back to when recycled. The pose is recorded and applied as local values,
// so a copy made under a parent comes back exactly where it was made.

#include <functional>

#include "platform/engine/GameObject.h"
#include "platform/engine/Vector.h"

namespace kl {

class PoolableObject : public engine::Behaviour {
public:
    // Identity of the template (its instance id).
    int hash = 0;
    bool activeInstance = true;
    engine::Vector3 defaultPosition{};
    float defaultRotation = 0;
    engine::Vector3 defaultScale = engine::Vector3::one();
    std::function<void()> OnRecycle;
    std::function<void()> OnStore;

    void Awake() override;

    // Without a parent, keeping the world position.
    virtual void Recycle();
    // Activates the object under the parent and puts the recorded pose back.
    virtual void Recycle(engine::Transform* parent, bool keepWorldPosition);
    // Off its parent, kept across scene loads by the engine itself, inactive.
    virtual void Store();
    void SetParent(engine::Transform* parent, bool keepWorldPosition);

    engine::Transform* CachedTransform();

private:
    engine::Ref<engine::Transform> cachedTransform_;
};

}  // namespace kl
