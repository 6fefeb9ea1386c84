/*
 * Forwards its calls to one process-wide ActionQueue, built on first use, so all posting threads
 * and the engine's drain share the same queue; a process reset discards what is still queued, so
 * no action leaks into the next test.
 */
#include "platform/engine/MainThreadQueue.h"

#include "platform/base/ResetRegistry.h"
#include "platform/engine/ActionQueue.h"

namespace engine {
namespace {

ActionQueue& TheQueue() {
    static ActionQueue queue("MainThreadDispatcher", "a queued action");
    return queue;
}

}  // namespace

void MainThreadQueue::Post(std::function<void()> action) { TheQueue().Post(std::move(action)); }

std::size_t MainThreadQueue::PendingCount() { return TheQueue().PendingCount(); }

void MainThreadQueue::Drain() { TheQueue().Drain(); }

std::size_t MainThreadQueue::Discard() { return TheQueue().Discard(); }

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_MAINTHREADQUEUE{"MainThreadQueue", [] { TheQueue().Discard(); }};
}  // namespace

}  // namespace engine
