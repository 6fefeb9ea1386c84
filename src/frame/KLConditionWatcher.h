#pragma once
// Runs an action once, at the first per-frame test (the first at the end of the starting frame)
// at which its condition holds and the watcher is not paused.
//
// A condition or action that throws is logged and ends the run (IsActive reads false again).

#include <functional>
#include <memory>

#include "frame/ITimer.h"
#include "frame/KLWait.h"

namespace kl {

class KLConditionWatcher final : public KLWait {
public:
    // Started at once, unless the condition or the action is missing (logged, never started).
    // onRunEnded runs once whenever a run ends, for any reason.
    static std::shared_ptr<KLConditionWatcher> Create(engine::Behaviour* host, ConditionCheckCallback condition,
                                                      std::function<void()> action, std::function<void()> onRunEnded = nullptr);

    bool IsActive() const { return IsRunning(); }

    void Start() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    void Kill() override { Stop(); }

    KLConditionWatcher(engine::Behaviour* host, ConditionCheckCallback condition, std::function<void()> action);

protected:
    engine::Routine WaitAndDo() override;

private:
    bool Test();

    ConditionCheckCallback condition_;
    std::function<void()> onRunEnded_;
};

}  // namespace kl
