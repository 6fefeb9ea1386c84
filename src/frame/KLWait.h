#pragma once
// The base of the framework's per-frame waits (stopwatches and condition watchers): each run is a
// routine on a long-lived host component, KLApp::RoutineManager as a rule.
//
// A wait keeps itself alive while a run is under way, so callers may drop the handle they got.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace kl {

class KLWait : public std::enable_shared_from_this<KLWait> {
public:
    virtual ~KLWait();
    KLWait(const KLWait&) = delete;
    KLWait& operator=(const KLWait&) = delete;

    bool Paused() const { return paused_; }

    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual void Kill() = 0;

    // True while a run is under way. A run that ended for any reason (done, stopped, its action
    // threw, its host went away) reads false.
    bool IsRunning() const;

protected:
    KLWait(engine::Behaviour* host, std::function<void()> action);

    // The body of one run.
    virtual engine::Routine WaitAndDo() = 0;

    // Starts a run on the host; false (and no run) when the host is gone or inactive.
    bool StartRun();
    // Ends the current run at once.
    void EndRun();
    // Changes with every start and stop: a run body that sees another id was replaced.
    std::uint64_t CurrentRunId() const { return runId_; }

    engine::Ref<engine::Behaviour> host_;
    std::function<void()> action_;
    bool paused_ = false;

private:
    engine::Coroutine current_;
    std::uint64_t runId_ = 0;
};

}  // namespace kl
