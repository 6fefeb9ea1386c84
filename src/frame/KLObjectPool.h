#pragma once
// The stored and handed-out copies of one template. Pools are not bounded: the capacity only
// sizes the storage. Stored copies come back oldest first.

#include <deque>
#include <string>
#include <vector>

#include "frame/PoolableObject.h"

namespace kl {

class KLObjectPool {
public:
    KLObjectPool(std::string poolName, int capacity);

    int Count() const;
    const std::string& ToString() const { return _poolName; }

    // The oldest usable stored copy, activated and recycled (under the parent when given), or
    // null when none is stored. Copies that were destroyed meanwhile, or are handed out already,
    // are dropped from the queue on the way.
    PoolableObject* GetInstance(engine::Transform* parent, bool keepWorldPosition);
    // The same, then the local position and rotation set to the given ones.
    PoolableObject* GetInstance(engine::Vector3 position, float rotation, engine::Transform* parent);

    // addAndStore: store the new copy at once; else record it as handed out.
    void AddInstance(PoolableObject* copy, bool addAndStore);
    // Back into the queue (once), no longer handed out.
    void StoreInstance(PoolableObject* copy);
    // Destroys every copy the pool knows, stored or handed out; immediate for a shutdown.
    void Clear(bool immediate = false);

    bool IsQueued(const PoolableObject* copy) const;
    bool IsHandedOut(const PoolableObject* copy) const;

private:
    std::string _poolName;
    std::deque<engine::Ref<PoolableObject>> _pool;
    std::vector<engine::Ref<PoolableObject>> _activePool;
};

}  // namespace kl
