#pragma once
// The touch lock ("TouchLockCanvas" of the bundle "touch-lock"): a layer over every screen that
// takes every touch while it is on.

#include <memory>

#include "game/boot/BundleOverlay.h"
#include "game/boot/ITouchLocker.h"

namespace game {

class TouchLocker : public ITouchLocker {
public:
    static constexpr const char* BUNDLE = "touch-lock";
    static constexpr const char* ASSET = "TouchLockCanvas";

    // From the packaged bundle.
    TouchLocker();
    explicit TouchLocker(const std::shared_ptr<engine::Prefab>& canvasTemplate) : overlay_(canvasTemplate, "touch-lock") {}

    void LockTouch() override { overlay_.SetActive(true); }
    void ReleaseTouch() override { overlay_.SetActive(false); }
    bool IsLocked() const override { return overlay_.IsActive(); }
    const BundleOverlay& overlay() const { return overlay_; }

private:
    BundleOverlay overlay_;
};

}  // namespace game
