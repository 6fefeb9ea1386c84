#pragma once
// What the download scene's controllers ask of its view.

#include <cstdint>
#include <functional>

#include "platform/async/Task.h"
#include "platform/async/TaskCancellation.h"

namespace game {

class IDownloadSceneGraphics {
public:
    virtual ~IDownloadSceneGraphics() = default;
    // Shows the error popup with its countdown; retryNow starts the next attempt at once. The
    // countdown stops when the token is cancelled.
    virtual async::Task<void> ShowErrorPopup(std::int32_t retryTimeInMilliseconds, bool isClientError,
                                             std::function<void()> retryNow, async::CancellationToken token) = 0;
};

}  // namespace game
