#pragma once
// The download scene's view: starts the run when it starts, moves the progress bar a few times a
// second, and shows the error popup under its error canvas.

#include <cstdint>
#include <functional>
#include <memory>

#include "game/downloads/IDownloadSceneGraphics.h"
#include "platform/async/Lifetime.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"

namespace engine {
class RectTransform;
class Slider;
class Text;
}  // namespace engine

namespace game {

class DownloadSceneController;

class DownloadSceneGraphics : public engine::Behaviour, public IDownloadSceneGraphics {
public:
    static constexpr const char* TEMPLATES_BUNDLE = "base-templates-bundle";
    static constexpr const char* POPUP_TEMPLATE = "HttpRequestErrorPopup";

    // Editor data.
    engine::Ref<engine::RectTransform> errorCanvas;
    engine::Ref<engine::Slider> progressSlider;
    // Shows the progress as a percentage; optional.
    engine::Ref<engine::Text> progressLabel;
    float updatesPerSecond = 10;
    std::int32_t retryTimeInMilliseconds = 5000;

    void Start() override;
    void OnDestroy() override;

    async::Task<void> ShowErrorPopup(std::int32_t retryTimeInMilliseconds, bool isClientError, std::function<void()> retryNow,
                                     async::CancellationToken token) override;
    void UpdateProgress();
    // Loads the popup template (shared while a load runs; a failed load is tried again later).
    async::Task<void> LoadErrorPopup();

    const std::shared_ptr<engine::Prefab>& ErrorPopupTemplate() const { return errorPopupTemplate_; }
    const std::shared_ptr<DownloadSceneController>& Controller() const { return downloadSceneController_; }
    engine::GameObject* CurrentPopup() const { return popup_.get(); }

private:
    engine::Routine ProgressUpdates();

    std::shared_ptr<engine::Prefab> errorPopupTemplate_;
    std::shared_ptr<async::Task<void>> templateLoad_;
    std::shared_ptr<DownloadSceneController> downloadSceneController_;
    async::Task<void> run_;
    engine::Ref<engine::GameObject> popup_;
    async::Lifetime lifetime_;
};

}  // namespace game
