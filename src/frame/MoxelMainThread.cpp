#include "frame/MoxelMainThread.h"

#include "platform/base/ResetRegistry.h"
#include "platform/engine/ActionQueue.h"

namespace kl {
namespace {

// Outlives every instance: actions queued while none lives wait for the next one.
engine::ActionQueue& Queue() {
    static engine::ActionQueue queue("MoxelMainThread", "a queued action");
    return queue;
}

}  // namespace

void MoxelMainThread::QueueEvent(std::function<void()> action) { Queue().Post(std::move(action)); }

std::size_t MoxelMainThread::PendingCount() { return Queue().PendingCount(); }

void MoxelMainThread::Update() { Drain(); }

void MoxelMainThread::Drain() { Queue().Drain(); }

namespace {

void ForgetMoxelMainThread() { Queue().Discard(); }

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_MOXELMAINTHREAD{"MoxelMainThread", ForgetMoxelMainThread};

}  // namespace

}  // namespace kl
