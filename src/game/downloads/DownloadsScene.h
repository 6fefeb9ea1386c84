#pragma once
// The builders of the download scene "Downloads" (bundle "downloads-scene") and of its error
// popup template "HttpRequestErrorPopup" (bundle "base-templates-bundle"), laid out for the
// portrait reference canvas. Their texts are editor data: the bundle entries' parameters, with
// these defaults.

#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/SceneManager.h"

namespace game {

struct DownloadsSceneTexts {
    static constexpr const char* TITLE = "Getting your album ready";
    static constexpr const char* SUBTITLE = "Downloading the album pages";
    static constexpr const char* POPUP_TITLE = "Connection problem";
    static constexpr const char* CLIENT_ERROR = "The server could not accept the game's request.";
    static constexpr const char* SERVER_ERROR = "The album server cannot be reached right now.";
    static constexpr const char* RETRY = "Trying again in {0} s";
    static constexpr const char* BUTTON = "Try again";
};

void BuildDownloadsScene(const engine::SceneContext& context);
engine::GameObject* BuildErrorPopup(const engine::PrefabContext& context);

}  // namespace game
