#pragma once
// Templates (prefabs) defined in code: a named builder that creates an object tree and returns
// its root. Instantiate runs the builder; the new objects wake (Awake, OnEnable) after the tree
// is built and placed, before Instantiate returns. The copy's root name gets the suffix
// "(Clone)", as engines do.
//
//   auto card = Prefab::Create("Card", [](const PrefabContext&) {
//       GameObject* root = GameObject::Create("Card");
//       root->AddComponent<CardView>();
//       return root;
//   });
//   GameObject* copy = Instantiate(*card, parentTransform);           // local pose of the template
//   GameObject* at = Instantiate(*card, Vector3(10, 0), 0.f, parent); // world pose
//
// A template is an asset (an Object): its instance id is its identity, e.g. for pools. Builders
// keyed by (bundle, name) with JSON parameters come through Prefab::Create with params.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Object.h"
#include "platform/engine/Vector.h"

namespace engine {

struct PrefabContext {
    const std::string& name;
    const nlohmann::json& params;
};

using PrefabBuilder = std::function<GameObject*(const PrefabContext&)>;

class Prefab final : public Object {
public:
    Prefab(std::string name, PrefabBuilder builder, nlohmann::json params = nullptr);
    static std::shared_ptr<Prefab> Create(std::string name, PrefabBuilder builder, nlohmann::json params = nullptr);

    const nlohmann::json& params() const { return params_; }

    // Runs the builder (no waking, no placing); for Instantiate.
    GameObject* Build() const;

    // --- registry of the current engine, by name ---
    static std::shared_ptr<Prefab> Register(std::string name, PrefabBuilder builder);
    static std::shared_ptr<Prefab> Find(const std::string& name);

private:
    PrefabBuilder builder_;
    nlohmann::json params_;
};

// At the root of the active scene with the template's own pose.
GameObject* Instantiate(const Prefab& prefab);
// Under parent: the template's pose as local values, or as world values when
// instantiateInWorldSpace.
GameObject* Instantiate(const Prefab& prefab, Transform* parent, bool instantiateInWorldSpace = false);
// At a world position and rotation (degrees), under parent when given.
GameObject* Instantiate(const Prefab& prefab, Vector3 position, float rotation, Transform* parent = nullptr);

}  // namespace engine
