#pragma once
// The HUD's switch between the home scene and the album scene, each loaded additively from its
// bundle beside the HUD.
//
// Switches run one at a time: one asked for while a load runs waits for it, and only the latest
// wish is carried out. A scene is unloaded only once it has loaded (a load that fails leaves the
// previous scene in place), and each load's bundle is released exactly once, with its scene.
// CurrentScene changes at once, so a second tap on the same button does nothing.

#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace game {

class HudController : public engine::Behaviour {
public:
    static constexpr const char* HOME_SCENE = "HomeScene";
    static constexpr const char* ALBUM_SCENE = "AlbumScene";
    static constexpr const char* INITIAL_SCENE = "HomeScene";
    static constexpr const char* HOME_BUNDLE = "base-scenes-bundle";
    static constexpr const char* ALBUM_BUNDLE = "album";
    // How long a switch waits for the home scene the download scene is still loading.
    static constexpr double INITIAL_SCENE_WAIT_SECONDS = 10;

    void OpenHomeScene() { Open(HOME_SCENE); }
    void OpenAlbumScene() { Open(ALBUM_SCENE); }
    // There is no stickers screen: NotImplementedException.
    void OpenStickersScene();

    // The scene the player asked for last.
    const std::string& currentScene() const { return currentScene_; }
    // The scene that is loaded beside the HUD now.
    const std::string& loadedScene() const { return loadedScene_; }
    bool IsSwitching() const { return switching_; }

    static const char* BundleOf(const std::string& scene);

private:
    void Open(const std::string& scene);
    engine::Routine Switch();

    std::string currentScene_ = INITIAL_SCENE;
    std::string loadedScene_ = INITIAL_SCENE;
    bool switching_ = false;
};

}  // namespace game
