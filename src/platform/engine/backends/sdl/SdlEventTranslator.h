#pragma once
// Turns SDL's events into the core's backend events. Kept apart from the window so that the
// mapping can be fed synthetic events.
//
// Positions: SDL reports window points with y down; the core wants screen pixels with the
// origin at the lower-left corner and y up. A point's pixel is taken at its centre.
// Pointers: the left mouse button is pointer 0, touches take the lowest free id from 0. The
// mouse events SDL makes up from touches are dropped, so one finger is one pointer. Moves are
// reported only while a pointer is down.
// Window: focus gain/loss -> FocusGained/FocusLost; minimise or hide -> Minimised, and the
// restore after it -> Restored; close -> Quit. Each state change is reported once.

#include <SDL2/SDL.h>

#include <map>
#include <vector>

#include "platform/engine/Backend.h"

namespace engine::sdl {

class SdlEventTranslator {
public:
    // The window's size in points and in pixels (they differ on high-DPI screens).
    void SetWindowSize(int pointWidth, int pointHeight, int pixelWidth, int pixelHeight);

    // Appends the backend events for one SDL event (none for events the core does not use).
    void Translate(const SDL_Event& event, std::vector<BackendEvent>& out);

    // The pixel position (y up) of a window point (y down).
    Vector2 ToScreen(float pointX, float pointY) const;

    bool minimised() const { return minimised_; }
    // Set when a size change came; cleared by the caller once it resized its targets.
    bool TakeResized();

    static KeyCode MapKey(SDL_Keycode key);

private:
    void OnWindowEvent(const SDL_WindowEvent& e, std::vector<BackendEvent>& out);
    int FingerPointer(SDL_FingerID finger, bool allocate);

    int pointWidth_ = 1;
    int pointHeight_ = 1;
    int pixelWidth_ = 1;
    int pixelHeight_ = 1;
    bool minimised_ = false;
    bool focused_ = true;
    bool mouseDown_ = false;
    bool quitSent_ = false;
    bool resized_ = false;
    std::map<SDL_FingerID, int> fingers_;
};

}  // namespace engine::sdl
