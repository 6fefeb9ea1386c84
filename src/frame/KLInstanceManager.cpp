/*
 * Serves creation and destruction of scene objects from pools keyed by the template's instanceId.
 * Initialize builds the pools; NewCopy writes that id into the copy's PoolableObject hash, and
 * PoolFor reads it back to find the pool when the copy is destroyed. Objects without a pool go
 * straight to the engine. Separately, keptObjects_ records what must survive scene loads,
 * including copies returned to storage, until DestroyAll works through it. Shutdown therefore runs
 * DestroyAll while the pool index still exists, and only then drops the pools.
 */
#include "frame/KLInstanceManager.h"

#include <algorithm>

#include "frame/Extensions.h"

namespace kl {

// Absent fields fall back to an empty name and zeros, and a document without "entries" gives an
// empty configuration, not null. Templates stay unresolved here. An entry with "init": 5 but no
// "max" gets max 0, so the one-argument PrewarmPool adds nothing for it.
std::shared_ptr<KLInstanceManagerConfig> KLInstanceManagerConfig::FromJson(const nlohmann::json& json) {
    auto config = std::make_shared<KLInstanceManagerConfig>();
    if (!json.contains("entries")) return config;
    for (const auto& e : json.at("entries")) {
        KLInstanceManagerConfigEntry entry;
        entry.templateName = e.value("template", std::string());
        entry.max = e.value("max", 0);
        entry.init = e.value("init", 0);
        config->entries.push_back(std::move(entry));
    }
    return config;
}

void KLInstanceManagerConfig::RegisterLoader() {
    engine::Resources::RegisterJsonLoader<KLInstanceManagerConfig>(
        [](const nlohmann::json& json, const std::string&) { return FromJson(json); });
}

KLInstanceManager::~KLInstanceManager() = default;

// Without a Shutdown in between, a second call keeps the existing pools: each entry that resolves
// to a pooled template is skipped with a warning.
void KLInstanceManager::Initialize() {
    if (configs_.empty()) {
        KLInstanceManagerConfig::RegisterLoader();
        configs_ = engine::Resources::LoadAll<KLInstanceManagerConfig>(KLInstanceManagerConfig::RESOURCES_FOLDER);
    }
    if (configs_.empty()) {
        KLDebug::LogWarning("Could not find default config! Will not pool anything");
        return;
    }
    for (const auto& config : configs_) {
        if (!config) continue;
        KLDebug::Log("initializing pool: " + config->name());
        // The entry is copied, so the template found below is not written back to the
        // configuration and the name is looked up again after a Reset. A template already set on
        // the entry takes precedence over its name.
        for (KLInstanceManagerConfigEntry entry : config->entries) {
            entry.tmpl = entry.tmpl ? entry.tmpl : engine::Prefab::Find(entry.templateName);
            if (!entry.tmpl) {
                KLDebug::LogWarning("[KLInstanceManager] No template named '" + entry.templateName + "'; entry skipped");
                continue;
            }
            int id = entry.tmpl->instanceId();
            // The index spans all configurations, so the first entry for a template decides its
            // max and init.
            if (poolIndex_.count(id) != 0) {
                // One repeated template costs only its own entry.
                KLDebug::LogWarning("[KLInstanceManager] A pool for '" + entry.templateName + "' exists already; entry skipped");
                continue;
            }
            configMap_[id] = entry;
            templates_[id] = entry.tmpl;
            auto pool = std::make_unique<KLObjectPool>(entry.tmpl->name(), entry.max);
            // Taken before the move below empties the unique_ptr; the pool itself stays at the
            // same address.
            KLObjectPool* raw = pool.get();
            poolIndex_[id] = std::move(pool);
            poolOrder_.push_back(id);
            // These copies go directly into storage: init 5 leaves five ready to hand out, zero or
            // less makes none.
            for (int i = 0; i < entry.init; ++i) {
                engine::GameObject* copy = NewCopy(*entry.tmpl, engine::Vector3{}, 0.f, nullptr);
                raw->AddInstance(copy->GetComponent<PoolableObject>(), true);
            }
        }
    }
}

void KLInstanceManager::Shutdown() {
    DestroyAll();
    ClearPools(true);
}

// The component is added when the template has none, so any template can be pooled. The hash must
// equal the pool's key in poolIndex_, or the copy would not find its way back.
PoolableObject* KLInstanceManager::Mark(engine::GameObject* copy, const engine::Prefab& tmpl) {
    PoolableObject* poolable = copy->GetOrAddComponent<PoolableObject>();
    poolable->hash = tmpl.instanceId();
    return poolable;
}

engine::GameObject* KLInstanceManager::NewCopy(const engine::Prefab& tmpl, engine::Transform* parent, bool keepWorldPosition) {
    engine::GameObject* copy = engine::Instantiate(tmpl, parent, keepWorldPosition);
    if (copy != nullptr) Mark(copy, tmpl);
    return copy;
}

engine::GameObject* KLInstanceManager::NewCopy(const engine::Prefab& tmpl, engine::Vector3 position, float rotation,
                                               engine::Transform* parent) {
    engine::GameObject* copy = engine::Instantiate(tmpl, position, rotation, parent);
    if (copy != nullptr) Mark(copy, tmpl);
    return copy;
}

// A template without a pool is passed to the engine unmarked. Otherwise a stored copy is reused
// first, and a new one is made only when the pool has none usable, so the number of copies is not
// limited by max.
engine::GameObject* KLInstanceManager::Instantiate(const engine::Prefab& tmpl, engine::Transform* parent,
                                                   bool keepWorldPosition) {
    auto found = poolIndex_.find(tmpl.instanceId());
    if (found == poolIndex_.end()) return engine::Instantiate(tmpl, parent, keepWorldPosition);
    KLObjectPool& pool = *found->second;
    if (PoolableObject* stored = pool.GetInstance(parent, keepWorldPosition)) return stored->gameObject();
    engine::GameObject* copy = NewCopy(tmpl, parent, keepWorldPosition);
    // The new copy is already in use, so it is recorded as handed out and not queued.
    if (copy != nullptr) pool.AddInstance(copy->GetComponent<PoolableObject>(), false);
    return copy;
}

engine::GameObject* KLInstanceManager::Instantiate(const engine::Prefab& tmpl, engine::Vector3 position, float rotation,
                                                   engine::Transform* parent) {
    auto found = poolIndex_.find(tmpl.instanceId());
    if (found == poolIndex_.end()) return engine::Instantiate(tmpl, position, rotation, parent);
    KLObjectPool& pool = *found->second;
    if (PoolableObject* stored = pool.GetInstance(position, rotation, parent)) return stored->gameObject();
    engine::GameObject* copy = NewCopy(tmpl, position, rotation, parent);
    if (copy != nullptr) pool.AddInstance(copy->GetComponent<PoolableObject>(), false);
    return copy;
}

// Writes *poolable only on success. A hash with no pool counts as not pooled, so a copy that
// outlives its pool is destroyed by the engine like any other object.
KLObjectPool* KLInstanceManager::PoolFor(engine::GameObject* object, PoolableObject** poolable) {
    PoolableObject* p = object->GetComponent<PoolableObject>();
    if (p == nullptr) return nullptr;
    auto found = poolIndex_.find(p->hash);
    if (found == poolIndex_.end()) return nullptr;
    *poolable = p;
    return found->second.get();
}

bool KLInstanceManager::ReturnToPool(engine::GameObject* object) {
    PoolableObject* poolable = nullptr;
    KLObjectPool* pool = PoolFor(object, &poolable);
    if (pool == nullptr) return false;
    // Detached before it is kept and stored, so the copy no longer belongs to the hierarchy it was
    // used in.
    object->transform()->SetParent(nullptr, true);
    KeepAcrossScenes(object);
    pool->StoreInstance(poolable);
    return true;
}

// The order of the tests matters: ReturnToPool dereferences the object and has the side effect of
// storing it, so null and destroyed objects must be ruled out first. The engine destroys only what
// no pool took back.
void KLInstanceManager::Destroy(engine::GameObject* object) {
    if (object == nullptr || object->IsDestroyed() || ReturnToPool(object)) return;
    engine::Destroy(object);
}

// Immediate applies only to objects without a pool; a pooled copy is stored exactly as in Destroy.
void KLInstanceManager::DestroyImmediate(engine::GameObject* object, bool allowDestroyingAssets) {
    (void)allowDestroyingAssets;  // templates are assets of their own, never scene objects
    if (object == nullptr || object->IsDestroyed() || ReturnToPool(object)) return;
    engine::DestroyImmediate(object);
}

void KLInstanceManager::KeepAcrossScenes(engine::GameObject* object) {
    if (object == nullptr || object->IsDestroyed()) return;
    engine::DontDestroyOnLoad(object);
    // References to destroyed objects test false. Removing them on each call keeps the record from
    // growing with every scene.
    std::erase_if(keptObjects_, [](const auto& r) { return !r; });
    // A pooled copy comes through here each time it is stored, so it must not be recorded twice.
    bool recorded = std::any_of(keptObjects_.begin(), keptObjects_.end(), [object](const auto& r) { return r.get() == object; });
    if (!recorded) keptObjects_.emplace_back(object);
}

void KLInstanceManager::DestroyAll() {
    // What a destroyed object's OnDestroy records meanwhile is destroyed too, within bounds.
    for (int pass = 0; pass < 8 && !keptObjects_.empty(); ++pass) {
        std::vector<engine::Ref<engine::GameObject>> kept;
        // Destroying or storing an object can call KeepAcrossScenes, which changes keptObjects_.
        // Swapping the list out keeps this iteration valid and collects new records for the next
        // pass: if A's OnDestroy records B, pass 0 destroys A and pass 1 destroys B.
        kept.swap(keptObjects_);
        // Newest first, so objects recorded later go before those they were recorded after.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            engine::GameObject* object = it->get();
            // An object already waiting for destruction is left to the engine and simply leaves
            // the record.
            if (object == nullptr || object->IsPendingDestroy()) continue;
            DestroyImmediate(object);
        }
        // Pooled copies were recorded again as they were stored; their pools destroy them.
        std::erase_if(keptObjects_, [this](const auto& r) {
            PoolableObject* p = nullptr;
            // The null test must come first, because PoolFor dereferences the object.
            return !r || PoolFor(r.get(), &p) != nullptr;
        });
    }
}

void KLInstanceManager::PrewarmPool(const engine::Prefab& tmpl) {
    auto entry = configMap_.find(tmpl.instanceId());
    if (entry == configMap_.end()) {
        KLDebug::LogError("Can not prewarm a pool that is not defined on the config");
        return;
    }
    PrewarmPool(tmpl, entry->second.max);
}

// Tops the stored copies up to count; copies in use are not counted. With 12 stored and a count of
// 20 it makes 8, and with 20 or more stored it makes none.
void KLInstanceManager::PrewarmPool(const engine::Prefab& tmpl, int count) {
    auto found = poolIndex_.find(tmpl.instanceId());
    if (found == poolIndex_.end()) {
        KLDebug::LogError("Can not prewarm a pool that is not defined on the config");
        return;
    }
    KLObjectPool& pool = *found->second;
    while (pool.Count() < count) {
        engine::GameObject* copy = NewCopy(tmpl, engine::Vector3{}, 0.f, nullptr);
        if (copy == nullptr) return;
        pool.AddInstance(copy->GetComponent<PoolableObject>(), true);
    }
}

// The pool stays registered, so later Instantiate calls for the template still go through it and
// fill it again.
void KLInstanceManager::ClearPool(const engine::Prefab& tmpl) {
    auto found = poolIndex_.find(tmpl.instanceId());
    if (found == poolIndex_.end()) {
        KLDebug::LogError("Can not clear a pool that is not defined on the config");
        return;
    }
    found->second->Clear();
}

void KLInstanceManager::ClearAllPools() {
    for (int id : poolOrder_) poolIndex_.at(id)->Clear();
}

// Unlike ClearAllPools, this also forgets the pools, so Initialize can build them anew. poolOrder_
// gives the order of configuration, where the map would give the order of ids; both are filled and
// cleared together, so at() finds each id. Templates are released last, after their copies.
void KLInstanceManager::ClearPools(bool immediate) {
    for (int id : poolOrder_) poolIndex_.at(id)->Clear(immediate);
    poolIndex_.clear();
    configMap_.clear();
    poolOrder_.clear();
    templates_.clear();
}

// configs_ survives Shutdown, so the pools are rebuilt from the same configurations, with their
// init copies made afresh.
void KLInstanceManager::Reset() {
    Shutdown();
    Initialize();
}

KLObjectPool* KLInstanceManager::PoolOf(const engine::Prefab& tmpl) {
    auto found = poolIndex_.find(tmpl.instanceId());
    return found == poolIndex_.end() ? nullptr : found->second.get();
}

int KLInstanceManager::KeptObjectCount() const {
    return static_cast<int>(
        std::count_if(keptObjects_.begin(), keptObjects_.end(), [](const auto& r) { return static_cast<bool>(r); }));
}

}  // namespace kl
