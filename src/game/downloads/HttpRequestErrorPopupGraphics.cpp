/*
 * Shows the failure text and counts the wait down in one-second ticks. Running out of time only
 * destroys the popup, while the button also calls retryNow; a cancelled token ends the countdown
 * and leaves the popup standing.
 */
#include "game/downloads/HttpRequestErrorPopupGraphics.h"

#include <utility>

#include "frame/Extensions.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/ui/Text.h"

namespace game {

void HttpRequestErrorPopupGraphics::Init(bool isClientError, std::int32_t retryTimeInMilliseconds, std::function<void()> retryNow,
                                         async::CancellationToken token) {
    if (errorText) errorText->SetText(isClientError ? clientErrorMessageFormat : serverErrorMessageFormat);
    retryTimeInMilliseconds_ = retryTimeInMilliseconds;
    retryNow_ = std::move(retryNow);
    countdown_.Stop();
    countdown_ = StartCoroutine(RetryCountdown(std::move(token)));
}

engine::Routine HttpRequestErrorPopupGraphics::RetryCountdown(async::CancellationToken token) {
    while (retryTimeInMilliseconds_ >= 1) {
        if (retryCounterText) {
            // Integer division gives whole seconds: a wait of 5000 ms shows 5, 4, 3, 2, 1.
            retryCounterText->SetText(
                kl::Extensions::FormatInvariant(retryMessageFormat, static_cast<double>(retryTimeInMilliseconds_ / 1000)));
        }
        // Unscaled time keeps the countdown running when the game's time scale is zero.
        const double tickEnds = engine::Time::unscaledTime() + tickTimeInMilliseconds / 1000.0;
        co_await engine::WaitUntil([&] { return token.IsCancellationRequested() || engine::Time::unscaledTime() >= tickEnds; });
        if (token.IsCancellationRequested()) co_return;
        retryTimeInMilliseconds_ -= tickTimeInMilliseconds;
    }
    engine::Destroy(gameObject());
}

void HttpRequestErrorPopupGraphics::OnTryAgainClicked() {
    // Moved out first, so a second click finds no callback and the running one outlives the
    // member.
    auto retryNow = std::move(retryNow_);
    retryNow_ = nullptr;
    if (retryNow) retryNow();
    engine::Destroy(gameObject());
}

}  // namespace game
