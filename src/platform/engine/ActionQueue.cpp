/*
 * Hands actions from posting threads to a draining one through two vectors. Drain swaps them under
 * the mutex and runs the batch unlocked, so an action may post to its own queue.
 */
#include "platform/engine/ActionQueue.h"

#include "platform/engine/SafeCall.h"

namespace engine {

ActionQueue::ActionQueue(std::string tag, std::string what) : tag_(std::move(tag)), what_(std::move(what)) {}

void ActionQueue::Post(std::function<void()> action) {
    if (!action) return;
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(action));
}

std::size_t ActionQueue::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::size_t ActionQueue::Drain() {
    {
        std::lock_guard lock(mutex_);
        if (draining_ || pending_.empty()) return 0;
        // While this is set, running_ belongs to this drain alone, which is why it needs no lock.
        draining_ = true;
        running_.swap(pending_);
    }
    for (auto& action : running_) SafeCall(tag_, what_, action);
    const std::size_t ran = running_.size();
    running_.clear();
    std::lock_guard lock(mutex_);
    draining_ = false;
    return ran;
}

std::size_t ActionQueue::Discard() {
    // Destroyed after the lock is released, so captured objects may use the queue in their
    // destructors.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(pending_);
    }
    return dropped.size();
}

}  // namespace engine
