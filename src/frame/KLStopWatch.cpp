/*
 * Counts a total down frame by frame in a coroutine and runs the action each time it reaches zero.
 * Start and Stop open and close a run through KLWait, while Pause, Resume and Reset only change
 * fields that the WaitAndDo loop reads at its next check, so they take effect without a new
 * coroutine. Start must come first: without a run, Stop, Pause and Resume log an error and Reset
 * does nothing.
 */
#include "frame/KLStopWatch.h"

#include <exception>

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/Time.h"

namespace kl {

KLStopWatch::KLStopWatch(engine::Behaviour* host, float totalSeconds, std::function<void()> action, int repetitions, bool paused)
    : KLWait(host, std::move(action)), totalTime_(totalSeconds), repetitionsCount_(repetitions) {
    paused_ = paused;
}

std::shared_ptr<KLStopWatch> KLStopWatch::Create(engine::Behaviour* host, float totalSeconds, std::function<void()> action,
                                                 int repetitions) {
    auto watch = std::make_shared<KLStopWatch>(host, totalSeconds, std::move(action), repetitions, false);
    // StartRun needs shared_from_this, which works only once make_shared has returned, so the
    // constructor cannot start the run.
    watch->Start();
    return watch;
}

std::shared_ptr<KLStopWatch> KLStopWatch::CreateIdle(engine::Behaviour* host, float totalSeconds, std::function<void()> action) {
    return std::make_shared<KLStopWatch>(host, totalSeconds, std::move(action), UNLIMITED, true);
}

float KLStopWatch::Progression() const {
    if (totalTime_ <= 0) return 1.f;
    return (totalTime_ - remainingTime_) / totalTime_;
}

void KLStopWatch::Start() {
    if (IsRunning()) {
        Extensions::LogError(this, "Cant start an already running stopwatch!");
        return;
    }
    paused_ = false;
    // StartRun does its work inside the argument, so this call is more than a check and must stay.
    KLDebug::Assert(StartRun(), "Started null coroutine.");
}

void KLStopWatch::Reset() {
    if (!IsRunning()) return;
    currentRepetition_ = 0;
    remainingTime_ = totalTime_;
}

void KLStopWatch::Stop() {
    if (!IsRunning()) {
        Extensions::LogError(this, "Cant stop a null coroutine!");
        return;
    }
    EndRun();
}

void KLStopWatch::Pause() {
    if (!IsRunning()) {
        Extensions::LogError(this, "Cant pause a null coroutine!");
        return;
    }
    paused_ = true;
}

void KLStopWatch::Resume() {
    if (!IsRunning()) {
        Extensions::LogError(this, "Cant resume a null coroutine!");
        return;
    }
    paused_ = false;
}

engine::Routine KLStopWatch::WaitAndDo() {
    const std::uint64_t run = CurrentRunId();
    remainingTime_ = totalTime_;
    co_await engine::WaitForEndOfFrame{};
    currentRepetition_ = 0;
    // A count of 0, or a negative one other than UNLIMITED, ends the run without calling the
    // action.
    while (repetitionsCount_ == UNLIMITED || currentRepetition_ < repetitionsCount_) {
        bool waited = false;
        // With a total of 1 and frames of 0.4 the remaining time goes 0.6, 0.2, -0.2, and the
        // action runs at the end of the third frame. Testing paused_ here as well holds the action
        // back when a pause arrives after the last subtraction.
        while (remainingTime_ > 0 || paused_) {
            co_await engine::WaitWhile([this] { return paused_; });
            remainingTime_ -= static_cast<float>(engine::Time::unscaledDeltaTime());
            co_await engine::WaitForEndOfFrame{};
            waited = true;
        }
        if (action_) {
            try {
                action_();
            } catch (...) {
                Extensions::LogError(this, "Stopwatch action failed, its run ends: {0}",
                                     engine::ExceptionText(std::current_exception()));
                co_return;
            }
            // The action stopped or restarted this stopwatch.
            if (CurrentRunId() != run) co_return;
        }
        // The overshoot is dropped, not carried over: -0.2 becomes the full total again.
        remainingTime_ = totalTime_;
        ++currentRepetition_;
        // A countdown that finished without waiting (a total of 0) must not let the next one
        // finish in the same frame.
        if (!waited && (repetitionsCount_ == UNLIMITED || currentRepetition_ < repetitionsCount_)) {
            co_await engine::WaitForEndOfFrame{};
        }
    }
}

}  // namespace kl
