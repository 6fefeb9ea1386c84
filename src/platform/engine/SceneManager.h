#pragma once
// Scenes defined in code. A scene is a builder that creates its objects and sets what an editor
// would set; the build settings give each scene its index (0 is the boot scene).
//
//   SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel", [](const SceneContext&) {
//       GameObject::Create("Boot")->AddComponent<Boot>();
//   });
//   SceneManager::LoadScene(0);                                  // applied next frame
//   auto op = SceneManager::LoadSceneAsync("HomeScene", LoadSceneMode::Additive);
//
// A scene's name is its path's file name without extension ("KLInitialization"). Loads accept a
// name, a path or a build index; scenes outside the build settings come from resolvers
// (bundles add one).
//
// Loading:
//  - LoadScene (direct) is applied at the start of the next frame (after phase 1), so the new
//    scene's objects start and update in that frame.
//  - LoadSceneAsync never finishes inside the call. From the next frame on, in phase 6, its
//    progress goes from 0 to 0.9 over the scene's load duration (0 by default: at once); then,
//    when allowSceneActivation is true, the scene is built, progress reads 1, isDone true and
//    the completion handlers run, all in that phase 6. Operations activate in the order asked:
//    one held back at 0.9 holds back those after it.
//  - Single mode first destroys every object of the loaded scenes except those kept with
//    DontDestroyOnLoad, then unloads those scenes; the new scene becomes the active one.
//    Additive mode adds the scene and leaves the active scene as it was.
//  - Building: objects created while the builder runs belong to the new scene; they wake (Awake,
//    OnEnable) after the whole builder has run, as in BuildScope.
//  - UnloadSceneAsync destroys the scene's objects in phase 6 of the next frame; a scene that is
//    not loaded gives an operation that is already done. The last loaded scene cannot be
//    unloaded (logged; the operation ends at once).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Scene.h"

namespace engine {

struct SceneContext {
    Scene scene;
    // Parameters of a bundle entry; null for build scenes.
    const nlohmann::json& params;
};

using SceneBuilder = std::function<void(const SceneContext&)>;

struct SceneDefinition {
    std::string name;
    std::string path;
    SceneBuilder builder;
    nlohmann::json params;
    // Simulated load time (unscaled seconds) of asynchronous loads.
    double loadSeconds = 0;
};

// Finds a scene that is not in the build settings by name or path; nullopt when unknown.
using SceneResolver = std::function<std::optional<SceneDefinition>(std::string_view nameOrPath)>;

class SceneManager {
public:
    // --- build settings (of the current engine) ---
    // Appends a scene; returns its build index.
    static int AddToBuild(std::string path, SceneBuilder builder);
    static int AddToBuild(std::string path, std::function<void()> builder);
    static int sceneCountInBuildSettings();
    // "" when out of range.
    static std::string GetScenePathByBuildIndex(int buildIndex);
    // -1 when not in the build settings.
    static int GetBuildIndexByNameOrPath(std::string_view nameOrPath);
    // Simulated asynchronous load time of a scene (by name or path).
    static void SetLoadDuration(std::string_view nameOrPath, double seconds);
    static int AddResolver(SceneResolver resolver);
    static void RemoveResolver(int token);

    // --- loading ---
    // Unknown scenes are logged as errors; the async forms then return nullptr.
    static void LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
    static void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view nameOrPath,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view nameOrPath);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(int buildIndex);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene scene);

    // --- loaded scenes ---
    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    // Loaded scenes, without the one that holds the objects kept across loads.
    static int sceneCount();
    static Scene GetSceneAt(int index);
    // Invalid handles when no loaded scene matches.
    static Scene GetSceneByName(std::string_view name);
    static Scene GetSceneByPath(std::string_view path);
    static Scene GetSceneByBuildIndex(int buildIndex);
};

}  // namespace engine
