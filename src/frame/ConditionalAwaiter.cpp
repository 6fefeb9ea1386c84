/*
 * Polls a condition on the engine's timers and settles one completion source with the outcome. The
 * constructor makes the first check at once; a check that answers false schedules the next, and
 * one that answers true or throws ends the chain. The pending timer callback shares ownership of
 * the poll state, so polling goes on after the awaiter itself is gone.
 */
#include "frame/ConditionalAwaiter.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "frame/Extensions.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MainThreadQueue.h"

namespace kl {
namespace {

struct PollState {
    ConditionalAwaiter::IsDoneCheck isDone;
    std::chrono::milliseconds interval;
    async::TaskCompletionSource<void> done;
};

void Check(const std::shared_ptr<PollState>& state);

void Schedule(const std::shared_ptr<PollState>& state) {
    engine::Engine* current = engine::Engine::Current();
    // Reported through the task, not thrown, so awaiting code receives it like a failed check. A
    // condition that is true at the first check never gets here and needs no engine.
    if (current == nullptr) {
        state->done.TrySetException(std::make_exception_ptr(std::logic_error("a condition cannot be polled without an engine")));
        return;
    }
    current->CallAfter(state->interval, [state] { Check(state); });
}

// Runs among the frame's due timers, before the main-thread queue, so code awaiting a check that
// came true goes on in the same frame.
void Check(const std::shared_ptr<PollState>& state) {
    bool done = false;
    try {
        done = state->isDone();
    } catch (...) {
        state->done.TrySetException(std::current_exception());
        return;
    }
    if (done) {
        state->done.TrySetResult();
    } else {
        Schedule(state);
    }
}

async::Task<void> StartPolling(ConditionalAwaiter::IsDoneCheck isDone, int intervalMs) {
    // At least a millisecond, so that each check waits for a later frame.
    auto state =
        std::make_shared<PollState>(PollState{std::move(isDone), std::chrono::milliseconds(std::max(intervalMs, 1)), {}});
    async::Task<void> task = state->done.task();
    Check(state);
    return task;
}

}  // namespace

// isDone_ is declared before polling_, so it is set when StartPolling copies it; swapping the two
// members would break that.
ConditionalAwaiter::ConditionalAwaiter(IsDoneCheck isDone, int checkIntervalMs)
    : isDone_(Extensions::ThrowIfNull(std::move(isDone), "isDone")), polling_(StartPolling(isDone_, checkIntervalMs)) {}

bool ConditionalAwaiter::IsCompleted() const {
    if (polling_.IsCompleted()) return true;
    return isDone_();
}

void ConditionalAwaiter::OnCompleted(std::function<void()> continuation) const {
    if (!continuation) return;
    if (polling_.IsCompleted()) {
        continuation();
        return;
    }
    // Posted to the queue, so it runs later and not inside the check that settled the task.
    bool added = polling_.state()->AddContinuation([continuation] { engine::MainThreadQueue::Post(continuation); });
    if (!added) continuation();
}

void ConditionalAwaiter::GetResult() const {
    // IsCompleted can answer true from a direct check while polling is still pending; there is no
    // outcome to read then.
    if (polling_.IsCompleted()) polling_.Result();
}

ConditionalAwaiter WaitInstructionExtension::GetAwaiter(std::shared_ptr<engine::CustomYieldInstruction> instruction) {
    Extensions::ThrowIfNull(instruction, "instruction");
    return ConditionalAwaiter([instruction] { return !instruction->keepWaiting(); }, 100);
}

}  // namespace kl
