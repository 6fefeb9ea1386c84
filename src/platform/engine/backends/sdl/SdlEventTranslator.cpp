/*
 * Each SDL event adds at most one backend event to the caller's list. Translate is the entry
 * point: it passes window events to OnWindowEvent, looks keys up with MapKey and places pointers
 * with ToScreen, while FingerPointer supplies the touch ids. Flags for focus, minimising, the
 * mouse button and quitting persist between calls, so window, mouse and quit events that repeat a
 * known state add nothing. SetWindowSize must run before pointer positions mean anything, because
 * the sizes start at 1 by 1. A resize adds no event; the caller polls it through TakeResized.
 */
#include "platform/engine/backends/sdl/SdlEventTranslator.h"

#include <algorithm>

namespace engine::sdl {

using Kind = BackendEvent::Kind;

// Sizes below 1 become 1, since ToScreen divides by the point size and clamps to the pixel size
// minus one. A window reported as 0 by 0 therefore still gives finite positions.
void SdlEventTranslator::SetWindowSize(int pointWidth, int pointHeight, int pixelWidth, int pixelHeight) {
    pointWidth_ = std::max(1, pointWidth);
    pointHeight_ = std::max(1, pointHeight);
    pixelWidth_ = std::max(1, pixelWidth);
    pixelHeight_ = std::max(1, pixelHeight);
}

// With 800x600 points on 1600x1200 pixels, the point (10, 20) scales to pixel (20, 40), its centre
// is (20.5, 40.5), and the flip gives (20.5, 1159.5). Points outside the window land on the
// nearest edge pixel.
Vector2 SdlEventTranslator::ToScreen(float pointX, float pointY) const {
    const float sx = static_cast<float>(pixelWidth_) / static_cast<float>(pointWidth_);
    const float sy = static_cast<float>(pixelHeight_) / static_cast<float>(pointHeight_);
    // The centre of the pixel under the point, then flipped so that y grows upwards.
    const float px = std::clamp(pointX * sx, 0.0f, static_cast<float>(pixelWidth_) - 1.0f);
    const float py = std::clamp(pointY * sy, 0.0f, static_cast<float>(pixelHeight_) - 1.0f);
    const float cx = static_cast<float>(static_cast<int>(px)) + 0.5f;
    const float cy = static_cast<float>(static_cast<int>(py)) + 0.5f;
    return {cx, static_cast<float>(pixelHeight_) - cy};
}

// Reading clears the flag, so several size events between two calls count as one resize.
bool SdlEventTranslator::TakeResized() {
    bool r = resized_;
    resized_ = false;
    return r;
}

// Keys without a case give KeyCode::None, which Translate takes as "report nothing". The back key
// acts as Escape and keypad Enter as Return.
KeyCode SdlEventTranslator::MapKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::Return;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_F1:
            return KeyCode::F1;
        case SDLK_F2:
            return KeyCode::F2;
        case SDLK_F3:
            return KeyCode::F3;
        case SDLK_F4:
            return KeyCode::F4;
        default:
            return KeyCode::None;
    }
}

// Returns the finger's pointer id, or -1 for an unknown finger when allocate is false. A new
// finger gets the smallest id not in use: with ids 0 and 2 held, the next one is 1.
int SdlEventTranslator::FingerPointer(SDL_FingerID finger, bool allocate) {
    auto it = fingers_.find(finger);
    if (it != fingers_.end()) return it->second;
    if (!allocate) return -1;
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; })) ++id;
    fingers_[finger] = id;
    return id;
}

void SdlEventTranslator::OnWindowEvent(const SDL_WindowEvent& e, std::vector<BackendEvent>& out) {
    switch (e.event) {
        // The event is added only when the flag changes, but the flag is set either way. focused_
        // starts as true, so a first focus gain is silent.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!focused_) out.push_back(BackendEvent::Of(Kind::FocusGained));
            focused_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (focused_) out.push_back(BackendEvent::Of(Kind::FocusLost));
            focused_ = false;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            if (!minimised_) out.push_back(BackendEvent::Of(Kind::Minimised));
            minimised_ = true;
            break;
        // Maximising can also end a minimised state, so it counts as a restore; from a normal
        // window it adds nothing.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (minimised_) out.push_back(BackendEvent::Of(Kind::Restored));
            minimised_ = false;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            // SDL may send more than one of these for a single resize, so they are only latched
            // here.
            resized_ = true;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Closing the last window makes SDL send SDL_QUIT as well. The flag is shared with
            // that case in Translate and is not reset, so only the first of the two is reported.
            if (!quitSent_) out.push_back(BackendEvent::Of(Kind::Quit));
            quitSent_ = true;
            break;
        default:
            break;
    }
}

void SdlEventTranslator::Translate(const SDL_Event& event, std::vector<BackendEvent>& out) {
    switch (event.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            if (!quitSent_) out.push_back(BackendEvent::Of(Kind::Quit));
            quitSent_ = true;
            break;
        // Both flags are set along with the event, so focus-lost or minimised window events that
        // follow are not reported on top of Left. Returning to the foreground does the reverse for
        // Returned.
        case SDL_APP_WILLENTERBACKGROUND:
            out.push_back(BackendEvent::Of(Kind::Left));
            focused_ = false;
            minimised_ = true;
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            out.push_back(BackendEvent::Of(Kind::Returned));
            focused_ = true;
            minimised_ = false;
            break;
        case SDL_WINDOWEVENT:
            OnWindowEvent(event.window, out);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat of a held key is dropped: one press gives one KeyDown.
            if (event.key.repeat != 0) break;
            KeyCode key = MapKey(event.key.keysym.sym);
            if (key == KeyCode::None) break;
            out.push_back(BackendEvent::Key(event.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp, key));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const auto& b = event.button;
            if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (down == mouseDown_) break;  // a press or release we already reported
            mouseDown_ = down;
            out.push_back(BackendEvent::Pointer(down ? Kind::PointerDown : Kind::PointerUp,
                                                ToScreen(static_cast<float>(b.x), static_cast<float>(b.y)), 0));
            break;
        }
        case SDL_MOUSEMOTION: {
            // Motion without the left button held is dropped, so hovering produces no events.
            const auto& m = event.motion;
            if (m.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            out.push_back(
                BackendEvent::Pointer(Kind::PointerMove, ToScreen(static_cast<float>(m.x), static_cast<float>(m.y)), 0));
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const auto& f = event.tfinger;
            // Only a finger going down may claim an id; motion and release must find an existing
            // one.
            const int id = FingerPointer(f.fingerId, event.type == SDL_FINGERDOWN);
            if (id < 0) break;  // a finger that went down before we were watching
            // Finger positions come as fractions of the window, so they become points first and
            // ToScreen then scales them to pixels. In a window 800 points wide, 0.25 is point 200.
            const Vector2 at = ToScreen(f.x * static_cast<float>(pointWidth_), f.y * static_cast<float>(pointHeight_));
            const Kind kind = event.type == SDL_FINGERDOWN ? Kind::PointerDown
                              : event.type == SDL_FINGERUP ? Kind::PointerUp
                                                           : Kind::PointerMove;
            out.push_back(BackendEvent::Pointer(kind, at, id));
            // The id is freed after its PointerUp is queued, so the next finger down can reuse it.
            if (event.type == SDL_FINGERUP) fingers_.erase(f.fingerId);
            break;
        }
        default:
            break;
    }
}

}  // namespace engine::sdl
