/*
 * Builds stopwatches and condition watchers that share one host, KLApp::RoutineManager. The Run
 * calls start their wait at once, while CreateTimer hands back an idle stopwatch that the caller
 * has to start.
 */
#include "frame/KLTimer.h"

#include "hub/KLApp.h"

namespace kl {

std::shared_ptr<KLStopWatch> KLTimer::RunWithDelay(float seconds, std::function<void()> action, int repetitions) {
    return KLStopWatch::Create(KLApp::RoutineManager(), seconds, std::move(action), repetitions);
}

std::shared_ptr<KLConditionWatcher> KLTimer::RunWhenCondition(ConditionCheckCallback condition, std::function<void()> action) {
    return KLConditionWatcher::Create(KLApp::RoutineManager(), std::move(condition), std::move(action));
}

std::shared_ptr<KLConditionWatcher> KLTimer::RunWhenConditionOrTimeout(ConditionCheckCallback condition,
                                                                       std::function<void()> action, float timeoutSeconds) {
    // The time-out does not run the action itself: it sets this flag, and the watcher finds it
    // through the combined condition. Both lambdas outlive this call, so they share ownership of
    // the flag.
    auto timedOut = std::make_shared<bool>(false);
    std::shared_ptr<KLStopWatch> timeout = RunWithDelay(
        timeoutSeconds, [timedOut] { *timedOut = true; }, 1);
    ConditionCheckCallback combined;
    // An empty condition is passed on empty, because a wrapper around it would count as set and
    // throw when called.
    if (condition) {
        combined = [condition = std::move(condition), timedOut] { return condition() || *timedOut; };
    }
    std::weak_ptr<KLStopWatch> weakTimeout = timeout;
    auto watcher = KLConditionWatcher::Create(KLApp::RoutineManager(), std::move(combined), std::move(action), [weakTimeout] {
        // Stop logs an error when there is no run, so a time-out that has already fired is left
        // alone.
        if (auto t = weakTimeout.lock(); t && t->IsActive()) t->Stop();
    });
    // A watcher that could not start needs no time-out either.
    if (!watcher->IsActive() && timeout->IsActive()) timeout->Stop();
    return watcher;
}

std::shared_ptr<KLStopWatch> KLTimer::RunAsync(std::function<void()> action) { return RunWithDelay(0, std::move(action), 1); }

KLTimer& KLTimer::Instance() {
    static KLTimer instance;
    return instance;
}

std::shared_ptr<ITimerFactory> KLTimer::SharedInstance() {
    // The instance is a static object, not a heap one, so the deleter does nothing.
    static const std::shared_ptr<ITimerFactory> shared(&Instance(), [](ITimerFactory*) {});
    return shared;
}

std::shared_ptr<ITimer> KLTimer::CreateTimer(float seconds, std::function<void()> action) {
    return KLStopWatch::CreateIdle(KLApp::RoutineManager(), seconds, std::move(action));
}

}  // namespace kl
