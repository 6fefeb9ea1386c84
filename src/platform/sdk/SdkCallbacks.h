#pragma once
// Where the stand-ins deliver the callbacks that an SDK makes on the main thread: queued from any
// thread, run in phase 9 (end of frame) of the current or next frame, never inside the call that
// queued them. A throwing callback is logged and the others still run. PostAfter holds a
// callback back until the engine's monotonic clock has moved on by the delay (an SDK's own
// loads and timers, which a test's fake clock drives).

#include <cstddef>
#include <functional>

namespace sdk {

class SdkCallbacks {
public:
    static void Post(std::function<void()> callback);
    // In the end-of-frame phase of the first frame at least `seconds` after now; callbacks due
    // in the same frame run in the order of their due times, then of posting.
    static void PostAfter(double seconds, std::function<void()> callback);
    static std::size_t PendingCount();
};

}  // namespace sdk
