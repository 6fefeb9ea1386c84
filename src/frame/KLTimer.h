#pragma once
// The framework's way to run work later, on KLApp::RoutineManager (the lifecycle manager's
// long-lived component). Everything here is main-thread only.
//
//   KLTimer::RunWithDelay(2.f, [] { Retry(); }, 1);                  // once, in about 2 s
//   KLTimer::RunWhenCondition([] { return ready.load(); }, [] { Go(); });
//   KLTimer::RunAsync([] { AfterThisFrame(); });                     // at the end of this frame
//   auto timer = KLTimer::Instance().CreateTimer(10.f, [] { Save(); }); timer->Start();

#include <functional>
#include <memory>

#include "frame/ITimer.h"
#include "frame/KLConditionWatcher.h"
#include "frame/KLStopWatch.h"

namespace kl {

class KLTimer : public ITimerFactory {
public:
    // repetitions: the number of countdowns, -1 without end.
    static std::shared_ptr<KLStopWatch> RunWithDelay(float seconds, std::function<void()> action, int repetitions = 1);
    static std::shared_ptr<KLConditionWatcher> RunWhenCondition(ConditionCheckCallback condition, std::function<void()> action);
    // The action runs once, when the condition holds or the time-out has passed, whichever comes
    // first; the time-out's stopwatch stops when the watcher's run ends.
    static std::shared_ptr<KLConditionWatcher> RunWhenConditionOrTimeout(ConditionCheckCallback condition,
                                                                         std::function<void()> action, float timeoutSeconds);
    // At the end of the current frame, never inside the call.
    static std::shared_ptr<KLStopWatch> RunAsync(std::function<void()> action);

    // The shared timer factory.
    static KLTimer& Instance();
    static std::shared_ptr<ITimerFactory> SharedInstance();

    std::shared_ptr<ITimer> CreateTimer(float seconds, std::function<void()> action) override;
};

}  // namespace kl
