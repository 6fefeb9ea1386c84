/*
 * Turns templates defined in code into live object trees. Each Instantiate overload passes its own
 * placement step to Make, which runs the builder through Build, renames the root and places it
 * inside one BuildScope, so that waking follows placement. Register and Find share a by-name table
 * in the current engine's state.
 */
#include "platform/engine/Prefab.h"

#include "platform/engine/EngineState.h"
#include "platform/engine/Log.h"

namespace engine {

Prefab::Prefab(std::string name, PrefabBuilder builder, nlohmann::json params)
    : Object(std::move(name)), builder_(std::move(builder)), params_(std::move(params)) {}

std::shared_ptr<Prefab> Prefab::Create(std::string name, PrefabBuilder builder, nlohmann::json params) {
    return std::make_shared<Prefab>(std::move(name), std::move(builder), std::move(params));
}

GameObject* Prefab::Build() const {
    if (!builder_) return nullptr;
    GameObject* root = nullptr;
    // root is assigned only when the builder returns, so a failure caught by SafeCall leaves it
    // nullptr, which Make then reports.
    SafeCall("Prefab", "the builder of template '" + name() + "'", [&] { root = builder_(PrefabContext{name(), params_}); });
    return root;
}

std::shared_ptr<Prefab> Prefab::Register(std::string name, PrefabBuilder builder) {
    auto prefab = Create(name, std::move(builder));
    // A second registration under the same name replaces the entry; holders of the earlier
    // shared_ptr keep that template.
    detail::EngineInternals::Require().prefabs[std::move(name)] = prefab;
    return prefab;
}

std::shared_ptr<Prefab> Prefab::Find(const std::string& name) {
    auto& prefabs = detail::EngineInternals::Require().prefabs;
    auto it = prefabs.find(name);
    return it == prefabs.end() ? nullptr : it->second;
}

namespace {

// Builds the copy with waking held back, lets place() put it where it goes, then wakes it.
template <class Place>
GameObject* Make(const Prefab& prefab, Place place) {
    GameObject* root = nullptr;
    {
        BuildScope scope;
        root = prefab.Build();
        if (root == nullptr || root->IsDestroyed()) {
            Log::Error("[Prefab] template '" + prefab.name() + "' built no object");
            return nullptr;
        }
        root->SetName(root->name() + "(Clone)");
        place(root->transform());
    }
    // Waking happens as the scope closes, and code run then may destroy the new object, so it is
    // tested a second time.
    return root->IsDestroyed() ? nullptr : root;
}

}  // namespace

GameObject* Instantiate(const Prefab& prefab) {
    return Make(prefab, [](Transform*) {});
}

GameObject* Instantiate(const Prefab& prefab, Transform* parent, bool instantiateInWorldSpace) {
    return Make(prefab, [&](Transform* t) {
        if (parent != nullptr) t->SetParent(parent, instantiateInWorldSpace);
    });
}

GameObject* Instantiate(const Prefab& prefab, Vector3 position, float rotation, Transform* parent) {
    return Make(prefab, [&](Transform* t) {
        // Parent first: the pose below is in world terms, and setting it before a parenting that
        // keeps local values would shift it by the parent's own pose.
        if (parent != nullptr) t->SetParent(parent, false);
        t->SetPosition(position);
        t->SetRotation(rotation);
    });
}

}  // namespace engine
