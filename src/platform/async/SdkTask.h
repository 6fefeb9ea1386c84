#pragma once
// The task type that the outside SDK stand-ins hand back: an operation that ends once, by
// completing (with a result, or without one for SdkTask<void>), by faulting with one or more
// failures, or by being cancelled.
//
// Status words follow the usual task libraries: IsCompleted is true once the task has ended in
// any way; IsCompletedSuccessfully only when it completed.
//
// Continuations (ContinueWith) run once the task has ended, whatever the outcome:
//  - attached while it runs: on the thread that ends it, inside the call that ends it, after
//    the task's state is visible and with no lock held;
//  - attached once it has ended: on a worker of WorkerPool::Shared(), never inside the
//    attaching call, so the continuation of an SDK call is off the caller's thread either way.
// A continuation's result (or throw) completes (or faults) the task that ContinueWith returns.
//
// As with promises, a failure object given by value is stored as its static type; inside a
// catch block pass std::current_exception().

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/async/WorkerPool.h"

namespace async {

enum class SdkTaskStatus { Running, RanToCompletion, Faulted, Canceled };

// The failures of a faulted task.
class AggregateException : public std::exception {
public:
    explicit AggregateException(std::vector<std::exception_ptr> inner);
    const std::vector<std::exception_ptr>& InnerExceptions() const noexcept { return inner_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::vector<std::exception_ptr> inner_;
    std::string message_;
};

// Reading the result of a cancelled task.
class SdkTaskCanceledException : public std::runtime_error {
public:
    SdkTaskCanceledException() : std::runtime_error("A task was canceled.") {}
};

template <class T = void>
class SdkTask;
template <class T = void>
class SdkTaskCompletionSource;

namespace detail {

template <class T>
using SdkStored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
class SdkTaskCore : public std::enable_shared_from_this<SdkTaskCore<T>> {
public:
    using Value = SdkStored<T>;
    // Gets the task's core, so that a waiting continuation does not keep it alive.
    using Continuation = std::function<void(const std::shared_ptr<SdkTaskCore>&)>;

    SdkTaskStatus Status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }

    template <class... A>
    bool TryComplete(A&&... value) {
        return Finish(SdkTaskStatus::RanToCompletion, [&] { value_.emplace(std::forward<A>(value)...); });
    }
    bool TryFault(std::vector<std::exception_ptr> errors) {
        if (errors.empty()) throw std::invalid_argument("a task faults with at least one failure");
        for (const auto& e : errors) {
            if (!e) throw std::invalid_argument("a task faults with a failure, not a null one");
        }
        return Finish(SdkTaskStatus::Faulted, [&] {
            aggregate_ = std::make_exception_ptr(AggregateException(errors));
            errors_ = std::move(errors);
        });
    }
    bool TryCancel() {
        return Finish(SdkTaskStatus::Canceled, [] {});
    }

    // Runs now on a worker when ended, else when it ends on the ending thread.
    void AddContinuation(Continuation continuation) {
        {
            std::lock_guard lock(mutex_);
            if (status_ == SdkTaskStatus::Running) {
                continuations_.push_back(std::move(continuation));
                return;
            }
        }
        WorkerPool::Shared().Post([c = std::move(continuation), self = this->shared_from_this()] { c(self); });
    }

    void Wait() const {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return status_ != SdkTaskStatus::Running; });
    }
    bool WaitFor(std::chrono::milliseconds limit) const {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, limit, [this] { return status_ != SdkTaskStatus::Running; });
    }

    // Valid once ended; never change afterwards.
    const std::vector<std::exception_ptr>& Errors() const { return errors_; }
    const std::exception_ptr& Aggregate() const { return aggregate_; }
    const Value& GetValue() const { return *value_; }

private:
    template <class Set>
    bool Finish(SdkTaskStatus status, Set&& set) {
        std::vector<Continuation> run;
        {
            std::lock_guard lock(mutex_);
            if (status_ != SdkTaskStatus::Running) return false;
            set();
            status_ = status;
            run.swap(continuations_);
        }
        ended_.notify_all();
        if (!run.empty()) {
            auto self = this->shared_from_this();
            for (auto& c : run) c(self);
        }
        return true;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    SdkTaskStatus status_ = SdkTaskStatus::Running;
    std::optional<Value> value_;
    std::vector<std::exception_ptr> errors_;
    std::exception_ptr aggregate_;
    std::vector<Continuation> continuations_;
};

}  // namespace detail

template <class T>
class SdkTask {
    using Core = detail::SdkTaskCore<T>;
    using Value = detail::SdkStored<T>;

public:
    using ResultType = T;

    // A null task (operator bool is false); using it throws std::logic_error.
    SdkTask() = default;

    explicit operator bool() const noexcept { return core_ != nullptr; }

    SdkTaskStatus Status() const { return C().Status(); }
    bool IsCompleted() const { return Status() != SdkTaskStatus::Running; }
    bool IsCompletedSuccessfully() const { return Status() == SdkTaskStatus::RanToCompletion; }
    bool IsFaulted() const { return Status() == SdkTaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == SdkTaskStatus::Canceled; }

    // The failures of a faulted task, in the order given; empty otherwise.
    const std::vector<std::exception_ptr>& Exceptions() const {
        static const std::vector<std::exception_ptr> none;
        return IsFaulted() ? C().Errors() : none;
    }
    // An AggregateException of those failures, or null unless faulted.
    std::exception_ptr Exception() const { return IsFaulted() ? C().Aggregate() : nullptr; }

    // The result of a completed task. Never blocks: a running task throws std::logic_error, a
    // faulted one its AggregateException, a cancelled one SdkTaskCanceledException.
    const Value& Result() const requires(!std::is_void_v<T>) {
        ThrowUnlessCompleted();
        return C().GetValue();
    }
    // The same checks for a task without a result.
    void ThrowIfFailed() const { ThrowUnlessCompleted(); }

    // Blocks the calling thread until the task ends. For worker threads and tests; on the main
    // thread it deadlocks whenever the end needs a frame.
    void Wait() const { C().Wait(); }
    bool WaitFor(std::chrono::milliseconds limit) const { return C().WaitFor(limit); }

    // continuation(const SdkTask<T>&) gives R; the returned SdkTask<R> completes with it, or
    // faults with what the continuation throws.
    template <class F>
    auto ContinueWith(F&& continuation) const {
        static_assert(std::is_invocable_v<F&, const SdkTask&>, "a continuation takes the task");
        using R = std::remove_cvref_t<std::invoke_result_t<F&, const SdkTask&>>;
        SdkTaskCompletionSource<R> next;
        C().AddContinuation([next, f = std::forward<F>(continuation)](const std::shared_ptr<Core>& core) mutable {
            const SdkTask self(core);
            try {
                if constexpr (std::is_void_v<R>) {
                    f(self);
                    next.TrySetResult();
                } else {
                    next.TrySetResult(f(self));
                }
            } catch (...) {
                next.TrySetException(std::current_exception());
            }
        });
        return next.Task();
    }

    // --- factories ------------------------------------------------------------------------
    static SdkTask FromResult(Value value) requires(!std::is_void_v<T>) {
        SdkTask t(std::make_shared<Core>());
        t.core_->TryComplete(std::move(value));
        return t;
    }
    static SdkTask Completed() requires std::is_void_v<T> {
        SdkTask t(std::make_shared<Core>());
        t.core_->TryComplete();
        return t;
    }
    static SdkTask FromException(std::exception_ptr error) { return FromExceptions({std::move(error)}); }
    template <class E>
    requires std::is_class_v<std::remove_cvref_t<E>> &&(!std::is_same_v<std::remove_cvref_t<E>, std::exception_ptr>)static SdkTask
        FromException(E&& failure) {
        return FromException(std::make_exception_ptr(std::forward<E>(failure)));
    }
    static SdkTask FromExceptions(std::vector<std::exception_ptr> errors) {
        SdkTask t(std::make_shared<Core>());
        t.core_->TryFault(std::move(errors));
        return t;
    }
    static SdkTask FromCanceled() {
        SdkTask t(std::make_shared<Core>());
        t.core_->TryCancel();
        return t;
    }

    // Runs work() on a worker of the shared pool; its result completes the task, a throw
    // faults it.
    template <class F>
    static SdkTask Run(F&& work) {
        SdkTaskCompletionSource<T> source;
        WorkerPool::Shared().Post([source, w = std::forward<F>(work)]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    w();
                    source.TrySetResult();
                } else {
                    source.TrySetResult(w());
                }
            } catch (...) {
                source.TrySetException(std::current_exception());
            }
        });
        return source.Task();
    }

private:
    template <class>
    friend class SdkTaskCompletionSource;

    explicit SdkTask(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    Core& C() const {
        if (!core_) throw std::logic_error("use of a null task");
        return *core_;
    }

    void ThrowUnlessCompleted() const {
        switch (Status()) {
            case SdkTaskStatus::RanToCompletion:
                return;
            case SdkTaskStatus::Running:
                throw std::logic_error("the task has not ended yet");
            case SdkTaskStatus::Faulted:
                std::rethrow_exception(C().Aggregate());
            case SdkTaskStatus::Canceled:
                throw SdkTaskCanceledException();
        }
    }

    std::shared_ptr<Core> core_;
};

// The producer's side of an SdkTask; ends it from any thread. The Set* calls throw
// std::logic_error when the task has already ended; the TrySet* calls answer false.
template <class T>
class SdkTaskCompletionSource {
    using Core = detail::SdkTaskCore<T>;
    using Value = detail::SdkStored<T>;

public:
    SdkTaskCompletionSource() : core_(std::make_shared<Core>()) {}

    SdkTask<T> Task() const { return SdkTask<T>(core_); }

    void SetResult(Value value) const requires(!std::is_void_v<T>) { Check(TrySetResult(std::move(value))); }
    void SetResult() const requires std::is_void_v<T> { Check(TrySetResult()); }
    bool TrySetResult(Value value) const requires(!std::is_void_v<T>) { return core_->TryComplete(std::move(value)); }
    bool TrySetResult() const requires std::is_void_v<T> { return core_->TryComplete(); }

    void SetException(std::exception_ptr error) const { Check(TrySetException(std::move(error))); }
    void SetException(std::vector<std::exception_ptr> errors) const { Check(TrySetException(std::move(errors))); }
    template <class E>
    requires std::is_class_v<std::remove_cvref_t<E>> &&(!std::is_same_v<std::remove_cvref_t<E>, std::exception_ptr>)&&(
        !std::is_same_v<std::remove_cvref_t<E>, std::vector<std::exception_ptr>>)void SetException(E&& failure) const {
        SetException(std::make_exception_ptr(std::forward<E>(failure)));
    }
    bool TrySetException(std::exception_ptr error) const { return core_->TryFault({std::move(error)}); }
    bool TrySetException(std::vector<std::exception_ptr> errors) const { return core_->TryFault(std::move(errors)); }

    void SetCanceled() const { Check(TrySetCanceled()); }
    bool TrySetCanceled() const { return core_->TryCancel(); }

private:
    static void Check(bool done) {
        if (!done) throw std::logic_error("the task has already ended");
    }

    std::shared_ptr<Core> core_;
};

}  // namespace async
