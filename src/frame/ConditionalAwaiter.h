#pragma once
// Lets asynchronous code wait for a condition that is polled at a fixed interval:
//
//   co_await kl::ConditionalAwaiter([&] { return loader.IsDone(); }, 100);
//   co_await kl::WaitInstructionExtension::GetAwaiter(sceneLoadRequest);
//
// Polling starts in the constructor (the first check runs at once) and goes on, every interval
// of frame-clock time, until the check answers true; "done" is then kept, whatever the check
// says later. A check that throws ends the polling, and the awaiting code receives that failure.
// The awaiting code resumes on the main thread. Main thread only.

#include <functional>
#include <memory>

#include "platform/async/Task.h"
#include "platform/engine/Routine.h"

namespace kl {

class ConditionalAwaiter {
public:
    using IsDoneCheck = std::function<bool()>;

    ConditionalAwaiter(IsDoneCheck isDone, int checkIntervalMs);

    // True once polling has seen the check answer true; else asks the check now.
    bool IsCompleted() const;
    // Runs the continuation once polling ends (at once when it already has), on the main thread.
    void OnCompleted(std::function<void()> continuation) const;
    // Nothing when done; the check's failure when it threw.
    void GetResult() const;

    // co_await from a task.
    auto operator co_await() const { return polling_.operator co_await(); }

    const async::Task<void>& Polling() const { return polling_; }

private:
    IsDoneCheck isDone_;
    async::Task<void> polling_;
};

class WaitInstructionExtension {
public:
    // Polls the wait every 100 ms until it no longer keeps waiting.
    static ConditionalAwaiter GetAwaiter(std::shared_ptr<engine::CustomYieldInstruction> instruction);
};

}  // namespace kl
