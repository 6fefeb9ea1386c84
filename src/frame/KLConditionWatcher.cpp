/*
 * Runs a coroutine that waits for a condition and then calls the action. Create checks its inputs
 * and calls Start; WaitAndDo does the waiting, while Pause, Resume and Stop steer it through
 * paused_ and the run id. A run's end is reported through onRunEnded_, either by Stop or by the
 * coroutine itself.
 */
#include "frame/KLConditionWatcher.h"

#include <exception>

#include "frame/KLDebug.h"
#include "platform/engine/SafeCall.h"

namespace kl {
namespace {

// Ends the run's body from inside a condition test.
struct ConditionFailed {};

}  // namespace

KLConditionWatcher::KLConditionWatcher(engine::Behaviour* host, ConditionCheckCallback condition, std::function<void()> action)
    : KLWait(host, std::move(action)), condition_(std::move(condition)) {}

std::shared_ptr<KLConditionWatcher> KLConditionWatcher::Create(engine::Behaviour* host, ConditionCheckCallback condition,
                                                               std::function<void()> action, std::function<void()> onRunEnded) {
    auto watcher = std::make_shared<KLConditionWatcher>(host, std::move(condition), std::move(action));
    // Set before Start, so the run has its end callback from the beginning. A watcher with a
    // missing condition or action is still returned, just not started.
    watcher->onRunEnded_ = std::move(onRunEnded);
    if (!watcher->condition_) {
        KLDebug::LogError("[KLConditionWatcher] Cant wait a null condition...");
    } else if (!watcher->action_) {
        KLDebug::LogError("[KLConditionWatcher] Cant wait to call a null callback...");
    } else {
        watcher->Start();
    }
    return watcher;
}

void KLConditionWatcher::Start() {
    if (engine::FailIf(IsRunning(), "KLConditionWatcher", "Cant start an already running condition watcher...")) return;
    if (engine::FailIf(!condition_ || !action_, "KLConditionWatcher", "Cant wait a null condition...")) return;
    KLDebug::Assert(StartRun(), "Started null coroutine.");
}

void KLConditionWatcher::Pause() {
    if (!IsRunning()) {
        KLDebug::LogError("[KLConditionWatcher] Cant pause a null coroutine!");
        return;
    }
    // Only a flag: the coroutine stays alive and IsActive stays true while paused.
    paused_ = true;
}

void KLConditionWatcher::Resume() {
    if (!IsRunning()) {
        KLDebug::LogError("[KLConditionWatcher] Cant resume a null coroutine!");
        return;
    }
    paused_ = false;
}

void KLConditionWatcher::Stop() {
    if (!IsRunning()) {
        KLDebug::LogError("[KLConditionWatcher] Cant stop a null coroutine!");
        return;
    }
    EndRun();
    // Called after EndRun, so the callback comes when the run is already over.
    if (onRunEnded_) onRunEnded_();
}

bool KLConditionWatcher::Test() {
    try {
        return condition_();
    } catch (...) {
        KLDebug::LogError("[KLConditionWatcher] Condition failed, the watcher stops: " +
                          engine::ExceptionText(std::current_exception()));
        // Test is also called from inside the WaitUntil predicate, where it cannot end the
        // coroutine by returning. The exception carries the failure to the catch in WaitAndDo, and
        // the original error is logged here because ConditionFailed holds no details.
        throw ConditionFailed{};
    }
}

engine::Routine KLConditionWatcher::WaitAndDo() {
    // Remembered so that the checks after each wait can tell whether this run is still the current
    // one.
    const std::uint64_t run = CurrentRunId();
    co_await engine::WaitForEndOfFrame{};
    try {
        // The condition is tested again after WaitUntil succeeds, because a pause may have begun
        // during that wait. A condition can therefore be called more than once before the action
        // runs, and it should not use up state when it returns true. While paused, the loop waits
        // out the pause before it tests again.
        while (!(Test() && !paused_)) {
            co_await engine::WaitWhile([this] { return paused_; });
            co_await engine::WaitUntil([this] { return Test(); });
        }
    } catch (const ConditionFailed&) {
        if (CurrentRunId() == run && onRunEnded_) onRunEnded_();
        co_return;
    }
    // A run that was stopped or replaced during the waits must not call the action.
    if (CurrentRunId() != run) co_return;
    try {
        action_();
    } catch (...) {
        KLDebug::LogError("[KLConditionWatcher] Action failed: " + engine::ExceptionText(std::current_exception()));
    }
    // Skipped if the run is no longer current, for example because the action called Stop, which
    // reports the end itself.
    if (CurrentRunId() == run && onRunEnded_) onRunEnded_();
}

}  // namespace kl
