/*
 * Reads and writes the screen values in the shared UI state. A changed size or safe area first
 * updates the root canvases and then raises sizeChanged, so listeners find the canvases updated;
 * setting dpi or orientation notifies nobody.
 */
#include "platform/engine/ui/Screen.h"

#include <algorithm>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/UiState.h"

namespace engine {
namespace {

void Changed() {
    // Canvases follow at once, so that code reading rectangles after a resize sees them.
    for (Canvas* c : ActiveCanvases()) {
        if (c->isRootCanvas()) c->UpdateRootRect();
    }
    Screen::sizeChanged().Raise();
}

}  // namespace

int Screen::width() { return detail::Ui().screenWidth; }
int Screen::height() { return detail::Ui().screenHeight; }
Rect Screen::safeArea() { return detail::Ui().safeArea; }
float Screen::dpi() { return detail::Ui().dpi; }

ScreenOrientation Screen::orientation() {
    auto& s = detail::Ui();
    // An orientation set explicitly wins; otherwise the shape decides, and a square screen counts
    // as portrait.
    if (s.orientation) return *s.orientation;
    return s.screenHeight >= s.screenWidth ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft;
}

void Screen::SetResolution(int width, int height) {
    auto& s = detail::Ui();
    width = std::max(0, width);
    height = std::max(0, height);
    Rect full(0, 0, static_cast<float>(width), static_cast<float>(height));
    // The safe area is compared too: repeating the same size after SetSafeArea still resets the
    // area to the full screen and notifies.
    if (s.screenWidth == width && s.screenHeight == height && s.safeArea == full) return;
    s.screenWidth = width;
    s.screenHeight = height;
    s.safeArea = full;
    Changed();
}

void Screen::SetSafeArea(Rect area) {
    auto& s = detail::Ui();
    if (s.safeArea == area) return;
    // Stored before Changed(), because canvases and listeners run inside that call.
    s.safeArea = area;
    Changed();
}

void Screen::SetDpi(float dpi) { detail::Ui().dpi = dpi; }

void Screen::SetOrientation(ScreenOrientation orientation) { detail::Ui().orientation = orientation; }

async::Event<>& Screen::sizeChanged() {
    // Created on the first call, so code running during static initialisation can already
    // subscribe.
    static async::Event<> event;
    return event;
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_SCREEN{"Screen", [] { Screen::sizeChanged().Clear(); }};
}  // namespace

}  // namespace engine
