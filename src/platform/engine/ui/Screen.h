#pragma once
// The screen the game draws to, in whole pixels with the origin at the lower-left corner. The
// backend sets it (the window's frame size, and again on every resize); tests set it directly.
// Each engine starts at DEFAULT_WIDTH x DEFAULT_HEIGHT, with the safe area the whole screen.
//
//   Screen::SetResolution(1920, 1080);            // a rotation: canvases re-fit at once
//   Screen::SetSafeArea(Rect(0, 80, 1920, 920));  // notches; lower-left origin
//
// sizeChanged() is raised inside the setter whose call changed the size or the safe area
// (a backend calls it in phase 1). A size of 0 (a minimised window) is kept as given; the UI
// leaves its layout as it was until the size is back. Main thread.

#include "platform/async/Event.h"
#include "platform/engine/ui/Rect.h"

namespace engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

class Screen {
public:
    static constexpr int DEFAULT_WIDTH = 1080;
    static constexpr int DEFAULT_HEIGHT = 1920;
    static constexpr float DEFAULT_DPI = 320;

    static int width();
    static int height();
    // The part not covered by notches and rounded corners, in pixels, lower-left origin.
    static Rect safeArea();
    static float dpi();
    // Portrait while the height is at least the width, else LandscapeLeft, unless set.
    static ScreenOrientation orientation();

    // A new size (negative values count as 0). The safe area becomes the whole new screen.
    static void SetResolution(int width, int height);
    static void SetSafeArea(Rect area);
    static void SetDpi(float dpi);
    // Fixes what orientation() reports (as a device sensor would); the size is not touched.
    static void SetOrientation(ScreenOrientation orientation);

    // Raised after the size or the safe area changed.
    static async::Event<>& sizeChanged();
};

}  // namespace engine
