#include "platform/async/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace async {
namespace {

void RunLogged(std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        engine::Log::Error("Worker task failed: " + engine::ExceptionFullText(std::current_exception()));
    }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threadCount) {
    // Work may log while the pool is joined at exit: make sure the log is built first, so that
    // it is torn down after the pool.
    engine::Log::RemoveHook(0);
    threadCount = std::max<std::size_t>(threadCount, 1);
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() { Shutdown(); }

void WorkerPool::Post(std::function<void()> work) {
    if (!work) return;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(work));
            wake_.notify_one();
            return;
        }
    }
    RunLogged(work);
}

void WorkerPool::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) {
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    }
}

bool WorkerPool::IsWorkerThread() const {
    auto self = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(), [self](const std::thread& t) { return t.get_id() == self; });
}

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool(4);
    return pool;
}

void WorkerPool::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            if (stopping_) return;
            continue;
        }
        auto work = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        RunLogged(work);
        work = nullptr;  // captured state goes away off the lock
        lock.lock();
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
}

}  // namespace async

namespace {
// Before tests forget any state, what the shared workers still run comes to an end.
const base::ResetRegistration RESET_WORKERPOOL{"WorkerPool", [] { async::WorkerPool::Shared().WaitIdle(); },
                                               base::ResetStage::Quiesce};
}  // namespace
