#pragma once
// Creation and destruction of scene objects through one pool per configured template, and the
// record of objects kept across scene loads that a reset of the hub destroys.
//
// Pool configurations are JSON assets in the resources folder "KLInstanceManager":
//   { "$type": "KLInstanceManagerConfig",
//     "entries": [ { "template": "StickerCard", "max": 20, "init": 5 } ] }
// "template" names a registered template (engine::Prefab::Register); "init" copies are made when
// the pool is built, "max" is the default prewarm count (not a bound).
//
//   auto* card = KLApp::InstanceManager().InstantiateAs<CardView>(*cardTemplate, parent, false);
//   KLApp::InstanceManager().Destroy(card);      // back into its pool, or destroyed
//
// Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/IInstanceManager.h"
#include "frame/KLObjectPool.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Resources.h"

namespace kl {

struct KLInstanceManagerConfigEntry {
    std::string templateName;
    std::shared_ptr<engine::Prefab> tmpl;  // resolved when the pools are built
    std::int32_t max = 0;
    std::int32_t init = 0;
};

class KLInstanceManagerConfig : public engine::ScriptableObject {
public:
    static constexpr const char* RESOURCES_FOLDER = "KLInstanceManager";
    std::vector<KLInstanceManagerConfigEntry> entries;

    static std::shared_ptr<KLInstanceManagerConfig> FromJson(const nlohmann::json& json);
    // Registers the asset's loader (idempotent).
    static void RegisterLoader();
};

class KLInstanceManager : public IInstanceManager {
public:
    KLInstanceManager() = default;
    ~KLInstanceManager() override;

    // Loads the configurations (once; later calls reuse them) and builds their pools.
    void Initialize();
    // DestroyAll, then clears every pool and map.
    void Shutdown();

    engine::GameObject* Instantiate(const engine::Prefab& tmpl, engine::Transform* parent = nullptr,
                                    bool keepWorldPosition = false) override;
    engine::GameObject* Instantiate(const engine::Prefab& tmpl, engine::Vector3 position, float rotation,
                                    engine::Transform* parent) override;
    void Destroy(engine::GameObject* object) override;
    void DestroyImmediate(engine::GameObject* object, bool allowDestroyingAssets = false) override;
    void KeepAcrossScenes(engine::GameObject* object) override;
    void DestroyAll() override;
    void PrewarmPool(const engine::Prefab& tmpl) override;
    void PrewarmPool(const engine::Prefab& tmpl, int count) override;
    void ClearPool(const engine::Prefab& tmpl) override;
    void ClearAllPools() override;
    void Reset() override;

    using IInstanceManager::Destroy;

    // Tests and tools: the pool of a template, or null; the recorded objects.
    KLObjectPool* PoolOf(const engine::Prefab& tmpl);
    int KeptObjectCount() const;
    // Replaces the configurations (tests); they are used by the next Initialize.
    void SetConfigs(std::vector<std::shared_ptr<KLInstanceManagerConfig>> configs) { configs_ = std::move(configs); }

private:
    // A new copy carrying the template's identity.
    engine::GameObject* NewCopy(const engine::Prefab& tmpl, engine::Transform* parent, bool keepWorldPosition);
    engine::GameObject* NewCopy(const engine::Prefab& tmpl, engine::Vector3 position, float rotation, engine::Transform* parent);
    PoolableObject* Mark(engine::GameObject* copy, const engine::Prefab& tmpl);
    // The pooled copy's pool, or null when the object is not pooled.
    KLObjectPool* PoolFor(engine::GameObject* object, PoolableObject** poolable);
    // Stores a pooled copy back into its pool; false when the object is not pooled.
    bool ReturnToPool(engine::GameObject* object);
    void ClearPools(bool immediate);

    std::vector<std::shared_ptr<KLInstanceManagerConfig>> configs_;
    std::map<int, std::unique_ptr<KLObjectPool>> poolIndex_;
    std::map<int, KLInstanceManagerConfigEntry> configMap_;
    std::vector<int> poolOrder_;
    // Templates stay alive while their pools do.
    std::map<int, std::shared_ptr<engine::Prefab>> templates_;
    std::vector<engine::Ref<engine::GameObject>> keptObjects_;
};

}  // namespace kl
