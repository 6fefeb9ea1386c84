#pragma once
// A small pool of worker threads for work that must run off the main thread (the SDK
// stand-ins' tasks, continuations attached to finished SDK tasks).
//
// Work runs in the order it was posted when the pool has one thread; with more threads, items
// start in order but may overlap. A throw from a work item is logged and ends only that item.
// Destroying the pool runs what is still queued, then joins its threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace async {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues work; any thread. After Shutdown the work runs on the calling thread instead, so
    // that nothing queued late is lost.
    void Post(std::function<void()> work);

    // Blocks until nothing is queued or running. Not from a worker of this pool.
    void WaitIdle();

    // Runs what is queued, then joins the threads. Idempotent. Not from one of its own workers.
    void Shutdown();

    // True on one of this pool's threads.
    bool IsWorkerThread() const;
    std::size_t ThreadCount() const { return threads_.size(); }

    // The process's shared pool (four threads), created on first use, joined at exit.
    static WorkerPool& Shared();

private:
    void WorkerLoop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace async
