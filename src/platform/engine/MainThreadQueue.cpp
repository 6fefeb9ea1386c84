#include "platform/engine/MainThreadQueue.h"

#include <deque>
#include <mutex>

#include "platform/engine/SafeCall.h"

namespace engine {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

}  // namespace

void MainThreadQueue::Post(std::function<void()> action) {
    if (!action) return;
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.items.push_back(std::move(action));
}

std::size_t MainThreadQueue::PendingCount() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.items.size();
}

void MainThreadQueue::Drain() {
    Queue& q = TheQueue();
    std::deque<std::function<void()>> run;
    {
        std::lock_guard lock(q.mutex);
        run.swap(q.items);
    }
    for (auto& action : run) SafeCall("MainThreadDispatcher", "a queued action", action);
}

std::size_t MainThreadQueue::Discard() {
    Queue& q = TheQueue();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(q.mutex);
        dropped.swap(q.items);
    }
    return dropped.size();
}

}  // namespace engine
