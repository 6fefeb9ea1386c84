#pragma once
// A thread-safe queue of actions: any thread posts, one thread drains. A drain runs what was
// posted before it began, in posting order; what is posted meanwhile waits for the next drain.
// An action that throws is logged under the queue's tag and the drain goes on. The buffers are
// kept between drains, so a steady frame does not allocate.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class ActionQueue {
public:
    // tag names the queue in the log line of a throwing action: "[tag] exception in ...".
    explicit ActionQueue(std::string tag, std::string what = "a queued action");

    void Post(std::function<void()> action);
    std::size_t PendingCount() const;
    bool Empty() const { return PendingCount() == 0; }

    // Runs what is pending; returns how many ran. Re-entrant calls (an action draining its own
    // queue) run nothing.
    std::size_t Drain();
    // Drops what is pending without running it; returns how many.
    std::size_t Discard();

private:
    std::string tag_;
    std::string what_;
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> running_;
    bool draining_ = false;
};

}  // namespace engine
