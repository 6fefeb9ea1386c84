/*
 * Keeps one template's copies in two lists of references that read as null once the object is
 * destroyed. _pool is the queue of stored copies: GetInstance takes from its front, StoreInstance
 * and AddInstance append to its back. _activePool holds copies that AddInstance recorded as handed
 * out, until they are stored. The activeInstance flag on the copy itself tells GetInstance whether
 * a queued copy may be given away.
 */
#include "frame/KLObjectPool.h"

#include <algorithm>

#include "frame/KLDebug.h"

namespace kl {

KLObjectPool::KLObjectPool(std::string poolName, int capacity) : _poolName(std::move(poolName)) {
    (void)capacity;  // a deque grows as needed; the capacity is only a hint
}

// Counts stored copies that still exist: three queued with one destroyed gives 2.
int KLObjectPool::Count() const {
    return static_cast<int>(std::count_if(_pool.begin(), _pool.end(), [](const auto& r) { return static_cast<bool>(r); }));
}

PoolableObject* KLObjectPool::GetInstance(engine::Transform* parent, bool keepWorldPosition) {
    while (!_pool.empty()) {
        engine::Ref<PoolableObject> next = _pool.front();
        // Removed before it is checked, so an unusable entry is gone for good and the loop ends. A
        // queue of destroyed, active, C returns C and is left empty.
        _pool.pop_front();
        PoolableObject* copy = next.get();
        if (copy == nullptr) {
            KLDebug::LogWarning("[KLObjectPool] " + _poolName + ": a stored copy was destroyed; skipped");
            continue;
        }
        if (copy->activeInstance) {
            KLDebug::LogWarning("[KLObjectPool] " + _poolName + ": a stored copy is already handed out; skipped");
            continue;
        }
        copy->activeInstance = true;
        if (parent != nullptr) {
            copy->Recycle(parent, keepWorldPosition);
        } else {
            copy->Recycle();
        }
        // Runs after the flag is set and the copy is recycled, but before the positioned overload
        // applies its position.
        if (copy->OnRecycle) copy->OnRecycle();
        return copy;
    }
    return nullptr;
}

PoolableObject* KLObjectPool::GetInstance(engine::Vector3 position, float rotation, engine::Transform* parent) {
    PoolableObject* copy = GetInstance(parent, true);
    if (copy == nullptr) return nullptr;
    engine::Transform* t = copy->CachedTransform();
    if (t == nullptr) {
        KLDebug::LogError("KLObjectPool: Invalid cached transform");
        // The copy has already left the queue, so it is returned unplaced instead of being lost.
        return copy;
    }
    t->SetLocalPosition(position);
    t->SetLocalRotation(rotation);
    return copy;
}

void KLObjectPool::AddInstance(PoolableObject* copy, bool addAndStore) {
    if (copy == nullptr) return;
    if (addAndStore) {
        if (copy->OnStore) copy->OnStore();
        copy->Store();
        copy->activeInstance = false;
        // A copy queued twice could be taken out twice, so duplicates are refused here and in
        // StoreInstance.
        if (!IsQueued(copy)) _pool.push_back(copy);
    } else {
        copy->activeInstance = true;
        if (!IsHandedOut(copy)) _activePool.push_back(copy);
    }
}

void KLObjectPool::StoreInstance(PoolableObject* copy) {
    if (copy == nullptr) return;
    copy->activeInstance = false;
    if (copy->OnStore) copy->OnStore();
    copy->Store();
    if (!IsQueued(copy)) _pool.push_back(copy);
    // Also sweeps out references to copies destroyed while in use.
    std::erase_if(_activePool, [copy](const auto& r) { return r.get() == copy || !r; });
}

bool KLObjectPool::IsQueued(const PoolableObject* copy) const {
    return std::any_of(_pool.begin(), _pool.end(), [copy](const auto& r) { return r.get() == copy; });
}

bool KLObjectPool::IsHandedOut(const PoolableObject* copy) const {
    return std::any_of(_activePool.begin(), _activePool.end(), [copy](const auto& r) { return r.get() == copy; });
}

void KLObjectPool::Clear(bool immediate) {
    auto destroy = [immediate](const engine::Ref<PoolableObject>& r) {
        PoolableObject* copy = r.get();
        // Copies destroyed elsewhere need nothing more.
        if (copy == nullptr) return;
        if (immediate) {
            engine::DestroyImmediate(copy->gameObject());
        } else {
            engine::Destroy(copy->gameObject());
        }
    };
    for (const auto& r : _pool) destroy(r);
    _pool.clear();
    _pool.shrink_to_fit();
    for (const auto& r : _activePool) destroy(r);
    _activePool.clear();
}

}  // namespace kl
