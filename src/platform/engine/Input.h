#pragma once
// Polled input of the current frame, filled in phase 1 from the backend's events. "Down" and
// "up" read true during the one frame in which the key or button changed.
//
// Pointer events of the frame (PointerEvents) are there for the UI's event system, which hit-
// tests and delivers them from a phase-1 frame hook.

#include <vector>

#include "platform/engine/Vector.h"

namespace engine {

enum class KeyCode {
    None = 0,
    Escape,  // the platform's back key
    Return,
    Space,
    Backspace,
    Tab,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    F1,
    F2,
    F3,
    F4,
    Count
};

struct PointerEvent {
    enum class Kind { Down, Move, Up };
    Kind kind;
    Vector2 position;
    int pointerId = 0;
};

class Input {
public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);

    // The mouse is the single pointer 0; button 0 is the primary one.
    static Vector2 mousePosition();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Pointers held down now.
    static int touchCount();

    // The pointer events that arrived for this frame, in order.
    static const std::vector<PointerEvent>& PointerEvents();
};

}  // namespace engine
