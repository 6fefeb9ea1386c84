#pragma once
// Task<T>: the awaitable coroutine task of the game's asynchronous code.
//
//   async::Task<int> LoadCount() {
//       co_await async::Delay(100);                  // frame-clock milliseconds
//       std::string body = co_await FetchSomething(); // another task
//       co_await engine::WaitUntil([] { return ready; });  // any routine-style wait
//       co_return 42;
//   }
//
// - A task starts at once and runs inside the call up to its first wait that is not already
//   satisfied (awaiting a finished task, or a condition that holds, goes straight on).
// - A suspended task resumes on the main thread: after another task, through the main-thread
//   queue in phase 4 (of the first frame whose drain begins after the awaited task finished:
//   the same frame when it finished in phase 1-3 or on a worker before the drain, the next one
//   when it finished during or after the drain); after a routine-style wait (NextFrame,
//   WaitForSeconds, WaitUntil, a custom wait, a Routine), where a routine would resume (phase 5
//   or 9).
// - A task's throw is its result: awaiting it (or Result()) rethrows the same exception object,
//   so its type is kept. OperationCanceledException (and TaskCanceledException) make it
//   cancelled instead of faulted.
// - A failure nobody observed (no await, no Result(), no Exception()) is logged as an error when
//   the last handle to the task is gone. Never lost.
// - Main thread: create and await tasks there. TaskCompletionSource may be completed from any
//   thread; the awaiting code still resumes on the main thread.
// - When the engine goes away, tasks still suspended on these awaits are destroyed (their frames
//   freed, nothing resumed).

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/async/TaskCancellation.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Routine.h"

namespace async {

enum class TaskStatus { Running, RanToCompletion, Faulted, Canceled };

template <class T = void>
class Task;

namespace detail {

// Resumes a suspended coroutine unless its frame went away first. Main thread.
struct Resumer {
    std::coroutine_handle<> handle;
    bool* suspendedFlag = nullptr;
    void Resume() {
        auto h = std::exchange(handle, {});
        if (!h) return;
        if (suspendedFlag) *suspendedFlag = false;
        h.resume();
    }
    void Cancel() { handle = {}; }
};

class TaskStateBase {
public:
    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;
    virtual ~TaskStateBase();

    TaskStatus Status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    bool IsDone() const { return Status() != TaskStatus::Running; }
    // Runs fn on the finishing thread, outside the lock, once the task ends. False (and fn not
    // kept) when it has ended already.
    bool AddContinuation(std::function<void()> fn);
    std::exception_ptr Error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    void MarkObserved() { observed_.store(true); }

    bool TrySetException(std::exception_ptr error);
    bool TrySetCanceled();

protected:
    template <class F>
    bool Finish(TaskStatus status, std::exception_ptr error, F&& store) {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex_);
            if (status_ != TaskStatus::Running) return false;
            store();
            status_ = status;
            error_ = std::move(error);
            run.swap(continuations_);
        }
        for (auto& fn : run) fn();
        return true;
    }
    // Rethrows the failure (marking it observed); throws std::logic_error while running.
    void ThrowIfNotSucceeded() const;

    mutable std::mutex mutex_;
    TaskStatus status_ = TaskStatus::Running;
    std::exception_ptr error_;
    std::vector<std::function<void()>> continuations_;
    mutable std::atomic<bool> observed_{false};
};

template <class T>
class TaskState final : public TaskStateBase {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    template <class... A>
    bool TrySetResult(A&&... value) {
        return Finish(TaskStatus::RanToCompletion, nullptr, [&] { value_.emplace(std::forward<A>(value)...); });
    }

    // The value (a copy), or the failure rethrown.
    std::conditional_t<std::is_void_v<T>, void, T> GetResult() const {
        ThrowIfNotSucceeded();
        if constexpr (!std::is_void_v<T>) {
            std::lock_guard lock(mutex_);
            return *value_;
        }
    }

private:
    std::optional<Stored> value_;
};

// Every task frame registers here, so the engine can free the ones still suspended on our own
// awaits when it goes away.
struct TaskPromiseBase {
    TaskPromiseBase();
    ~TaskPromiseBase();
    TaskPromiseBase(const TaskPromiseBase&) = delete;
    TaskPromiseBase& operator=(const TaskPromiseBase&) = delete;

    std::coroutine_handle<> self;
    bool suspendedOnOwnAwait = false;
    TaskPromiseBase* prev = nullptr;
    TaskPromiseBase* next = nullptr;
};

// Frees the frames of tasks suspended on our awaits; returns how many. Engine teardown.
int DestroySuspendedTasks();

template <class P>
bool* SuspendedFlagOf(std::coroutine_handle<P> h) {
    if constexpr (std::is_base_of_v<TaskPromiseBase, P>) {
        return &h.promise().suspendedOnOwnAwait;
    } else {
        return nullptr;
    }
}

template <class T>
struct TaskAwaiter {
    std::shared_ptr<TaskState<T>> state;
    std::shared_ptr<Resumer> resumer;

    TaskAwaiter(std::shared_ptr<TaskState<T>> s) : state(std::move(s)) {}  // NOLINT
    TaskAwaiter(TaskAwaiter&&) = default;
    ~TaskAwaiter() {
        if (resumer) resumer->Cancel();
    }

    bool await_ready() const {
        if (!state) throw std::logic_error("awaiting an empty task");
        return state->IsDone();
    }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        resumer = std::make_shared<Resumer>(Resumer{h, SuspendedFlagOf(h)});
        if (resumer->suspendedFlag) *resumer->suspendedFlag = true;
        bool added = state->AddContinuation([r = resumer] { engine::MainThreadQueue::Post([r] { r->Resume(); }); });
        if (!added) {
            if (resumer->suspendedFlag) *resumer->suspendedFlag = false;
            resumer->Cancel();
            return false;
        }
        return true;
    }
    decltype(auto) await_resume() const {
        state->MarkObserved();
        return state->GetResult();
    }
};

// Awaits a routine-style wait from a task: a hostless routine waits, then resumes the task,
// also when the wait threw (the task then gets the throw at its await).
template <class W>
engine::Routine ResumeAfter(W wait, std::shared_ptr<Resumer> resumer, std::shared_ptr<std::exception_ptr> error) {
    try {
        co_await std::move(wait);
    } catch (...) {
        *error = std::current_exception();
    }
    resumer->Resume();
}

template <class W>
struct EngineWaitAwaiter {
    W wait;
    std::shared_ptr<Resumer> resumer;
    std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
    engine::Coroutine routine;

    explicit EngineWaitAwaiter(W w) : wait(std::move(w)) {}
    EngineWaitAwaiter(EngineWaitAwaiter&&) = default;
    ~EngineWaitAwaiter() {
        if (resumer) resumer->Cancel();
        routine.Stop();
    }

    bool await_ready() {
        if constexpr (std::is_same_v<W, engine::WaitUntil>) {
            return !wait.predicate || wait.predicate();
        } else if constexpr (std::is_same_v<W, engine::WaitWhile>) {
            return !wait.predicate || !wait.predicate();
        } else if constexpr (std::is_same_v<W, std::shared_ptr<engine::CustomYieldInstruction>>) {
            return !wait || !wait->keepWaiting();
        } else {
            return false;
        }
    }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        resumer = std::make_shared<Resumer>(Resumer{h, SuspendedFlagOf(h)});
        if (resumer->suspendedFlag) *resumer->suspendedFlag = true;
        routine = engine::detail::StartHostlessRoutine(ResumeAfter(std::move(wait), resumer, error));
    }
    void await_resume() const {
        if (*error) std::rethrow_exception(*error);
    }
};

template <class A>
struct IsCustomWaitPtr : std::false_type {};
template <class W>
struct IsCustomWaitPtr<std::shared_ptr<W>> : std::is_base_of<engine::CustomYieldInstruction, W> {};

template <class T>
struct TaskPromise;

template <class T, class Derived>
struct TaskPromiseCommon : TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    Task<T> get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() {
        auto error = std::current_exception();
        try {
            std::rethrow_exception(error);
        } catch (const OperationCanceledException&) {
            state->TrySetCanceled();
        } catch (...) {
            state->TrySetException(error);
        }
    }

    template <engine::RoutineWait W>
    EngineWaitAwaiter<W> await_transform(W wait) {
        return EngineWaitAwaiter<W>(std::move(wait));
    }
    template <class W>
    requires std::is_base_of_v<engine::CustomYieldInstruction, W>
        EngineWaitAwaiter<std::shared_ptr<engine::CustomYieldInstruction>> await_transform(const std::shared_ptr<W>& wait) {
        return EngineWaitAwaiter<std::shared_ptr<engine::CustomYieldInstruction>>(wait);
    }
    template <class A>
    requires(!engine::RoutineWait<std::decay_t<A>> && !IsCustomWaitPtr<std::decay_t<A>>::value) A &&
        await_transform(A&& awaitable) {
        return std::forward<A>(awaitable);
    }
};

template <class T>
struct TaskPromise : TaskPromiseCommon<T, TaskPromise<T>> {
    template <class V>
    requires std::is_convertible_v<V&&, T>
    void return_value(V&& value) { this->state->TrySetResult(std::forward<V>(value)); }
};

template <>
struct TaskPromise<void> : TaskPromiseCommon<void, TaskPromise<void>> {
    void return_void() { this->state->TrySetResult(); }
};

}  // namespace detail

template <class T>
class Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    bool IsValid() const { return static_cast<bool>(state_); }
    TaskStatus Status() const { return state_ ? state_->Status() : TaskStatus::Running; }
    // Ended in any way.
    bool IsCompleted() const { return state_ && state_->IsDone(); }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::RanToCompletion; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
    // The failure of a faulted task (marks it observed); null otherwise.
    std::exception_ptr Exception() const {
        if (!state_ || Status() != TaskStatus::Faulted) return nullptr;
        state_->MarkObserved();
        return state_->Error();
    }
    // The value, or the failure rethrown; std::logic_error while the task runs.
    decltype(auto) Result() const {
        if (!state_) throw std::logic_error("empty task");
        state_->MarkObserved();
        return state_->GetResult();
    }

    detail::TaskAwaiter<T> operator co_await() const { return detail::TaskAwaiter<T>(state_); }

    template <class V = T>
    requires(!std::is_void_v<V>) static Task FromResult(V value) {
        auto s = std::make_shared<detail::TaskState<T>>();
        s->TrySetResult(std::move(value));
        return Task(std::move(s));
    }
    static Task FromException(std::exception_ptr error) {
        auto s = std::make_shared<detail::TaskState<T>>();
        s->TrySetException(std::move(error));
        return Task(std::move(s));
    }
    static Task FromCanceled() {
        auto s = std::make_shared<detail::TaskState<T>>();
        s->TrySetCanceled();
        return Task(std::move(s));
    }

    const std::shared_ptr<detail::TaskState<T>>& state() const { return state_; }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

// A finished Task<void>.
Task<void> CompletedTask();

template <class T, class Derived>
Task<T> detail::TaskPromiseCommon<T, Derived>::get_return_object() {
    self = std::coroutine_handle<Derived>::from_promise(static_cast<Derived&>(*this));
    return Task<T>(state);
}

// A task completed by hand, from any thread.
template <class T = void>
class TaskCompletionSource {
public:
    TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}

    Task<T> task() const { return Task<T>(state_); }

    template <class... A>
    bool TrySetResult(A&&... value) {
        return state_->TrySetResult(std::forward<A>(value)...);
    }
    // Throws std::logic_error when the task has ended already.
    template <class... A>
    void SetResult(A&&... value) {
        if (!TrySetResult(std::forward<A>(value)...)) throw std::logic_error("the task has already completed");
    }
    bool TrySetException(std::exception_ptr error) { return state_->TrySetException(std::move(error)); }
    void SetException(std::exception_ptr error) {
        if (!TrySetException(std::move(error))) throw std::logic_error("the task has already completed");
    }
    bool TrySetCanceled() { return state_->TrySetCanceled(); }
    void SetCanceled() {
        if (!TrySetCanceled()) throw std::logic_error("the task has already completed");
    }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

// Completes after the frame clock advanced by ms (checked in phase 4; 0 gives a finished task,
// a negative delay waits until cancelled). Cancelling the token cancels it. Main thread, with
// an engine.
Task<void> Delay(int milliseconds, CancellationToken token = {});
Task<void> Delay(std::chrono::milliseconds delay, CancellationToken token = {});

// Completes when every task has ended; fails with the first failure in list order (every
// failure is observed), else gives the values in list order.
template <class T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            results.push_back(co_await t);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
    co_return results;
}

Task<void> WhenAll(std::vector<Task<void>> tasks);

namespace detail {
// Awaits the task and keeps its failure (the first one) instead of throwing it.
template <class U>
Task<void> AwaitKeepingFailure(const Task<U>& task, std::exception_ptr& first) {
    try {
        co_await task;
    } catch (...) {
        if (!first) first = std::current_exception();
    }
}
}  // namespace detail

template <class... Ts>
requires(sizeof...(Ts) > 0) Task<void> WhenAll(Task<Ts>... tasks) {
    std::exception_ptr first;
    (co_await detail::AwaitKeepingFailure(tasks, first), ...);
    if (first) std::rethrow_exception(first);
}

}  // namespace async
