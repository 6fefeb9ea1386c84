#pragma once
// What the frame asks of a backend (headless, or the SDL window): the events of phase 1 and the
// drawing of phase 8. The core never depends on a particular backend.

#include <string_view>
#include <vector>

#include "platform/engine/Input.h"
#include "platform/engine/Vector.h"

namespace engine {

struct BackendEvent {
    enum class Kind {
        FocusGained,  // -> OnApplicationFocus(true)
        FocusLost,    // -> OnApplicationFocus(false)
        Minimised,    // -> OnApplicationPause(true)
        Restored,     // -> OnApplicationPause(false)
        Left,         // the app went to the background: focus(false), then pause(true)
        Returned,     // back to the foreground: pause(false), then focus(true)
        Quit,         // OnApplicationQuit once, then the loop ends
        KeyDown,
        KeyUp,
        PointerDown,  // pointer events: the mouse is pointer 0, touches count from 0 too
        PointerMove,
        PointerUp,
    };
    Kind kind;
    KeyCode key = KeyCode::None;
    Vector2 position{};
    int pointerId = 0;

    static BackendEvent Of(Kind kind) { return BackendEvent{kind}; }
    static BackendEvent Key(Kind kind, KeyCode key) { return BackendEvent{kind, key}; }
    static BackendEvent Pointer(Kind kind, Vector2 position, int pointerId = 0) {
        return BackendEvent{kind, KeyCode::None, position, pointerId};
    }
};

class IBackend {
public:
    virtual ~IBackend() = default;
    virtual std::string_view Name() const = 0;
    // Phase 1: appends the events that came since the last frame, oldest first.
    virtual void PollEvents(std::vector<BackendEvent>& out) = 0;
    // Phase 8.
    virtual void Render() = 0;
};

}  // namespace engine
