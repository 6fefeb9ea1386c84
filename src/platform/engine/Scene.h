#pragma once
// A loaded (or once loaded) scene, as a small value handle. Scenes are defined in code: see
// SceneManager.h for build settings, builders and loading.

#include <string>
#include <vector>

namespace engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
public:
    Scene() = default;
    explicit Scene(int handle) : handle_(handle) {}

    // False for the default handle and for handles of an engine that is gone.
    bool IsValid() const;
    const std::string& name() const;
    const std::string& path() const;
    // Index in the build settings; -1 for scenes outside them.
    int buildIndex() const;
    bool isLoaded() const;
    int rootCount() const;
    std::vector<GameObject*> GetRootGameObjects() const;

    int handle() const { return handle_; }
    bool operator==(const Scene&) const = default;

private:
    int handle_ = 0;
};

}  // namespace engine
