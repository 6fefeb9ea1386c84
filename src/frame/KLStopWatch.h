#pragma once
// A countdown in real (unscaled) time with repetitions, pause and resume. The remaining time
// falls once per frame, at the end of the frame, and never while paused; when it reaches zero the
// action runs and the next countdown starts from the full total. At most one countdown finishes
// per frame, so a 0-second timer with repetitions runs its action once a frame.
//
// An action that throws is logged and ends the run (IsActive reads false again).

#include <functional>
#include <memory>

#include "frame/ITimer.h"
#include "frame/KLWait.h"

namespace kl {

class KLStopWatch final : public KLWait, public ITimer {
public:
    static constexpr int UNLIMITED = -1;

    // Started at once (the first countdown begins at the end of this frame).
    static std::shared_ptr<KLStopWatch> Create(engine::Behaviour* host, float totalSeconds, std::function<void()> action,
                                               int repetitions);
    // The factory form: unlimited repetitions, paused and not started; Start starts it.
    static std::shared_ptr<KLStopWatch> CreateIdle(engine::Behaviour* host, float totalSeconds, std::function<void()> action);

    float TotalTime() const { return totalTime_; }
    int RepetitionsCount() const { return repetitionsCount_; }
    int CurrentRepetition() const { return currentRepetition_; }
    float RemainingTime() const { return remainingTime_; }
    // (total - remaining) / total; 1 when the total is 0 or less.
    float Progression() const;

    // ITimer
    bool IsActive() const override { return IsRunning(); }
    void Start() override;
    void Reset() override;
    void Stop() override;

    void Pause() override;
    void Resume() override;
    void Kill() override { Stop(); }

    KLStopWatch(engine::Behaviour* host, float totalSeconds, std::function<void()> action, int repetitions, bool paused);

protected:
    engine::Routine WaitAndDo() override;

private:
    float totalTime_;
    int repetitionsCount_;
    int currentRepetition_ = 0;
    float remainingTime_ = 0;
};

}  // namespace kl
