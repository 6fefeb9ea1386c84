#pragma once
// Touches polled as records: every pointer that is down, or went up in this frame, in the
// order they went down. The mouse (pointer 0) is the single touch on the desktop. Records are
// updated in phase 1 from the frame's pointer events.
//
//   for (int i = 0; i < TouchInput::touchCount(); ++i) {
//       Touch t = TouchInput::GetTouch(i);
//       if (t.phase == TouchPhase::Began) ...
//   }

#include "platform/engine/Vector.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{};
    Vector2 rawPosition{};    // where it went down
    Vector2 deltaPosition{};  // since the last frame
    double deltaTime = 0;     // seconds since the last change
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

class TouchInput {
public:
    // Touches down now plus those that ended in this frame.
    static int touchCount();
    // Out of range: a default record with phase Canceled.
    static Touch GetTouch(int index);
    // The touch with that finger id; false when there is none.
    static bool TryGetTouch(int fingerId, Touch& out);
};

}  // namespace engine
