/*
 * Polls the screen in LateUpdate and tells the hub when the size or safe area differs from the
 * last one seen, or when a check was forced.
 */
#include "presentation/KLScreenResizeWatcher.h"

#include <cmath>

#include "hub/KLApp.h"
#include "platform/engine/ui/Screen.h"

namespace kl {

void KLScreenResizeWatcher::Start() { ForceScreenResize = true; }

void KLScreenResizeWatcher::LateUpdate() {
    const float width = static_cast<float>(engine::Screen::width());
    const float height = static_cast<float>(engine::Screen::height());
    const engine::Rect safeArea = engine::Screen::safeArea();
    const bool changed = std::fabs(currentScreenSize_.x - width) >= 1.f || std::fabs(currentScreenSize_.y - height) >= 1.f ||
                         currentSafeArea_ != safeArea || ForceScreenResize;
    if (!changed) return;
    // Cleared before the event goes out, so a handler that forces another check gets it next
    // frame.
    ForceScreenResize = false;
    currentScreenSize_ = {width, height};
    currentSafeArea_ = safeArea;
    KLApp::OnScreenSizeChanged();
}

}  // namespace kl
