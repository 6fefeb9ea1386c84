/*
 * Settles tasks once, keeps a list of live coroutine frames, and builds ready-made tasks for
 * delays and joins. A state leaves Running through Finish, which stores the outcome under the lock
 * and then runs the continuations that awaiting code added. Frames link themselves into a global
 * list, from which teardown destroys those suspended on an await. Delay lets timer and
 * cancellation race for one state, and the first to settle it wins.
 */
#include "platform/async/Task.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace async {
namespace detail {

// --- task state -------------------------------------------------------------------------------

TaskStateBase::~TaskStateBase() {
    if (status_ == TaskStatus::Faulted && !observed_.load()) {
        engine::Log::Error("[Task] unobserved task failure: " + engine::ExceptionText(error_));
    }
}

bool TaskStateBase::AddContinuation(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    // Tested under the lock that Finish holds when it swaps the list out, so fn is either run by
    // Finish or refused here, never stranded.
    if (status_ != TaskStatus::Running) return false;
    continuations_.push_back(std::move(fn));
    return true;
}

bool TaskStateBase::TrySetException(std::exception_ptr error) {
    // A Faulted state must carry an error, or ThrowIfNotSucceeded would return and GetResult would
    // read a value that was never stored.
    if (!error) error = std::make_exception_ptr(std::runtime_error("unknown failure"));
    return Finish(TaskStatus::Faulted, std::move(error), [] {});
}

bool TaskStateBase::TrySetCanceled() {
    return Finish(TaskStatus::Canceled, std::make_exception_ptr(TaskCanceledException()), [] {});
}

void TaskStateBase::ThrowIfNotSucceeded() const {
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        if (status_ == TaskStatus::Running) throw std::logic_error("the task has not completed yet");
        error = error_;
    }
    observed_.store(true);
    if (error) std::rethrow_exception(error);
}

// --- registry of task frames ------------------------------------------------------------------

namespace {
std::mutex g_framesMutex;
TaskPromiseBase* g_frames = nullptr;
}  // namespace

TaskPromiseBase::TaskPromiseBase() {
    std::lock_guard lock(g_framesMutex);
    next = g_frames;
    if (g_frames) g_frames->prev = this;
    g_frames = this;
}

TaskPromiseBase::~TaskPromiseBase() {
    std::lock_guard lock(g_framesMutex);
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    if (g_frames == this) g_frames = next;
}

int DestroySuspendedTasks() {
    int destroyed = 0;
    for (;;) {
        std::coroutine_handle<> victim;
        {
            std::lock_guard lock(g_framesMutex);
            for (TaskPromiseBase* p = g_frames; p != nullptr; p = p->next) {
                if (p->suspendedOnOwnAwait) {
                    victim = p->self;
                    p->suspendedOnOwnAwait = false;
                    break;
                }
            }
        }
        if (!victim) return destroyed;
        // Destroyed off the lock because the promise's destructor takes g_framesMutex too. That
        // can also run other destructors and change the list, so the search restarts from the
        // head.
        victim.destroy();
        ++destroyed;
    }
}

}  // namespace detail

Task<void> CompletedTask() {
    auto s = std::make_shared<detail::TaskState<void>>();
    s->TrySetResult();
    return Task<void>(std::move(s));
}

Task<void> Delay(std::chrono::milliseconds delay, CancellationToken token) {
    auto state = std::make_shared<detail::TaskState<void>>();
    if (token.IsCancellationRequested()) {
        state->TrySetCanceled();
        return Task<void>(state);
    }
    if (delay.count() == 0) {
        state->TrySetResult();
        return Task<void>(state);
    }
    engine::Engine& e = engine::Engine::Require();
    // Weak, because in an endless delay the state owns the registration, and a strong capture
    // would close a ring: state, registration, cancellation state, callback, state.
    std::weak_ptr<detail::TaskState<void>> weak = state;
    auto registration = std::make_shared<CancellationRegistration>();
    if (token.CanBeCanceled()) {
        *registration = token.Register([weak] {
            if (auto s = weak.lock()) s->TrySetCanceled();
        });
    }
    if (delay.count() > 0) {
        // If cancellation came first, the timer's TrySetResult just returns false.
        e.CallAfter(delay, [state, registration] {
            registration->Dispose();
            state->TrySetResult();
        });
    } else if (!token.CanBeCanceled()) {
        engine::Log::Warning("[Task] a delay without end and without a cancellation token never completes");
    } else {
        // The registration lives as long as the task waits.
        state->AddContinuation([registration] {});
    }
    return Task<void>(state);
}

Task<void> Delay(int milliseconds, CancellationToken token) {
    return Delay(std::chrono::milliseconds(milliseconds), std::move(token));
}

Task<void> WhenAll(std::vector<Task<void>> tasks) {
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            co_await t;
        } catch (...) {
            // First means list order, not time: if task 0 fails after 50 ms and task 1 after 10
            // ms, task 0's error is rethrown.
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace async
