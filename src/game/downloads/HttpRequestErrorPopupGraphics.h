#pragma once
// The download scene's error popup (template "HttpRequestErrorPopup" in "base-templates-bundle"):
// what went wrong, a countdown to the next attempt, and a button that tries again at once. The
// countdown lives on the popup: it ends with it.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/async/TaskCancellation.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace engine {
class Text;
}

namespace game {

class HttpRequestErrorPopupGraphics : public engine::Behaviour {
public:
    static constexpr std::int32_t tickTimeInMilliseconds = 1000;

    // Editor data.
    std::string clientErrorMessageFormat;
    std::string serverErrorMessageFormat;
    // "{0}": the whole seconds left.
    std::string retryMessageFormat;
    engine::Ref<engine::Text> errorText;
    engine::Ref<engine::Text> retryCounterText;

    void Init(bool isClientError, std::int32_t retryTimeInMilliseconds, std::function<void()> retryNow,
              async::CancellationToken token);
    // Bound to the popup's button.
    void OnTryAgainClicked();

    std::int32_t RetryTimeInMilliseconds() const { return retryTimeInMilliseconds_; }

private:
    engine::Routine RetryCountdown(async::CancellationToken token);

    std::int32_t retryTimeInMilliseconds_ = 0;
    std::function<void()> retryNow_;
    engine::Coroutine countdown_;
};

}  // namespace game
