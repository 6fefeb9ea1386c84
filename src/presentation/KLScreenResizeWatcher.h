#pragma once
// Notices changes of the screen's size or safe area and has the hub raise its screen-size event
// (KLApp::ScreenSizeChangedEvent), at most once per frame, after the frame's updates. The hub
// makes it at its static set-up on an object kept across scene loads by the engine itself, so a
// reset of the hub does not destroy it; KLApp::ForceScreenResizeEvent sets ForceScreenResize so
// that the next check raises the event without a change. Main thread only.

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/engine/ui/Rect.h"

namespace kl {

class KLScreenResizeWatcher : public engine::Behaviour {
public:
    // The next check raises the event even without a change; cleared by the check.
    bool ForceScreenResize = false;

    engine::Vector2 currentScreenSize() const { return currentScreenSize_; }
    engine::Rect currentSafeArea() const { return currentSafeArea_; }

    void Start() override;
    void LateUpdate() override;

private:
    engine::Vector2 currentScreenSize_{};
    engine::Rect currentSafeArea_{};
};

}  // namespace kl
