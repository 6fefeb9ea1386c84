#pragma once
// Where the stand-ins deliver the callbacks that an SDK makes on the main thread: queued from any
// thread, run in phase 9 (end of frame) of the current or next frame, never inside the call that
// queued them. A throwing callback is logged and the others still run.

#include <cstddef>
#include <functional>

namespace sdk {

class SdkCallbacks {
public:
    static void Post(std::function<void()> callback);
    static std::size_t PendingCount();
};

}  // namespace sdk
