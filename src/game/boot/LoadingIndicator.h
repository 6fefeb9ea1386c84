/*
 * Passes show and hide to a single BundleOverlay, which holds the only state, so repeated calls
 * add up to nothing.
 */
#pragma once
// The loading overlay ("LoadingCanvas" of the bundle "loading-canvas").

#include <memory>

#include "game/boot/BundleOverlay.h"
#include "game/boot/ILoadingIndicator.h"

namespace game {

class LoadingIndicator : public ILoadingIndicator {
public:
    static constexpr const char* BUNDLE = "loading-canvas";
    static constexpr const char* ASSET = "LoadingCanvas";

    // From the packaged bundle.
    LoadingIndicator();
    // Takes a template that is already loaded. A null one is allowed: Show then does nothing and
    // IsShown stays false.
    explicit LoadingIndicator(const std::shared_ptr<engine::Prefab>& canvasTemplate) : overlay_(canvasTemplate, "loading") {}

    void Show() override { overlay_.SetActive(true); }
    void Hide() override { overlay_.SetActive(false); }
    bool IsShown() const { return overlay_.IsActive(); }
    const BundleOverlay& overlay() const { return overlay_; }

private:
    BundleOverlay overlay_;
};

}  // namespace game
