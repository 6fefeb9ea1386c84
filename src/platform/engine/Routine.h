#pragma once
// Routines: C++20 coroutines that a behaviour hosts and the frame resumes.
//
//   engine::Routine Spinner::Spin() {
//       co_await engine::NextFrame{};                       // phase 5 of the next frame
//       co_await engine::WaitForSeconds(0.5);               // scaled game time
//       co_await engine::WaitForSecondsRealtime(1);         // unscaled time
//       co_await engine::WaitUntil([this] { return ready; });
//       co_await engine::WaitWhile([this] { return busy; });
//       co_await engine::WaitForEndOfFrame{};               // phase 9 of this frame
//       co_await OtherRoutine();                            // nested: resumes when it ends
//       co_await someAsyncOperation;                        // any CustomYieldInstruction
//   }
//   engine::Coroutine handle = StartCoroutine(Spin());     // first step runs inside this call
//
// Rules:
//  - The first step runs inside StartCoroutine. A start on an inactive or destroyed host gives
//    an empty handle and runs nothing.
//  - A wait whose condition already holds (WaitUntil, WaitWhile, a custom wait that no longer
//    keeps waiting, an awaited task that has finished) does not suspend: the routine goes on.
//  - Conditions and custom waits are tested once per frame in phase 5. Time waits resume in
//    phase 5 of the first later frame whose time has reached the end of the wait; a wait of 0
//    seconds resumes in the next frame. NextFrame resumes in phase 5 of the next frame;
//    WaitForEndOfFrame in phase 9 of this frame (of the next one when asked during phase 9).
//  - A routine ends when its body returns, when it is stopped (also from inside itself: it
//    then stops at its next wait and never continues), when its host is destroyed or its scene
//    object deactivated, or when it throws: the engine logs the failure and ends only that
//    routine (a nested routine's throw reaches the awaiting routine first, like a call).
//  - End hooks (Coroutine::OnEnd) run once when a routine ends for any reason.
//  - Lambdas that are coroutines must not capture by reference what dies before the routine.

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

class Behaviour;

namespace detail {
struct RoutineState;
}

// --- waits ------------------------------------------------------------------------------------
struct NextFrame {};
struct WaitForEndOfFrame {};

struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
};

struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    double seconds;
};

struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};

struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};

// Any object that answers "keep waiting?"; tested once per frame in phase 5. Await it by
// reference when the routine's frame owns it, or through a shared_ptr, which the routine then
// keeps alive while it waits.
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    virtual bool keepWaiting() = 0;
};

// Anything with IsCompleted() and Result() (async::Task<T>): polled once per frame; the await
// gives Result().
template <class T>
concept PollableResult = requires(T& t) {
    { t.IsCompleted() } -> std::convertible_to<bool>;
    t.Result();
};

class Routine;

// The waits a routine can await (what async::Task can await in the same way).
template <class W>
concept RoutineWait = std::same_as<W, NextFrame> || std::same_as<W, WaitForEndOfFrame> || std::same_as<W, WaitForSeconds> ||
    std::same_as<W, WaitForSecondsRealtime> || std::same_as<W, WaitUntil> || std::same_as<W, WaitWhile> ||
    std::same_as<W, Routine>;

namespace detail {
void SuspendNextFrame(RoutineState* state);
void SuspendEndOfFrame(RoutineState* state);
void SuspendForTime(RoutineState* state, double seconds, bool realtime);
// The scheduler keeps the predicate, so that its frame-by-frame tests touch no coroutine frame;
// whileTrue: wait while it holds.
void SuspendPredicate(RoutineState* state, std::function<bool()> predicate, bool whileTrue);
void SuspendCustom(RoutineState* state, CustomYieldInstruction* wait);
void SetLeaf(RoutineState* state, std::coroutine_handle<> leaf);
void RethrowWaitError(RoutineState* state);
void AddRef(RoutineState* state);
void Release(RoutineState* state);
}  // namespace detail

// The coroutine type of a routine. Created suspended: nothing runs until StartCoroutine (or an
// await from another routine) starts it. Destroying a Routine that was never started destroys
// its frame.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    bool IsValid() const { return static_cast<bool>(handle_); }
    // For the scheduler: hands the frame over.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct NextFrameAwaiter {
        bool await_ready() const { return false; }
        void await_suspend(Handle h) const;
        void await_resume() const {}
    };

    struct EndOfFrameAwaiter {
        bool await_ready() const { return false; }
        void await_suspend(Handle h) const;
        void await_resume() const {}
    };

    struct TimeAwaiter {
        double seconds;
        bool realtime;
        bool await_ready() const { return false; }
        void await_suspend(Handle h) const;
        void await_resume() const {}
    };

    struct PredicateAwaiter {
        std::function<bool()> predicate;
        bool whileTrue;
        detail::RoutineState* state = nullptr;
        bool await_ready() const { return !predicate || predicate() != whileTrue; }
        void await_suspend(Handle h);
        void await_resume() const {
            if (state) detail::RethrowWaitError(state);
        }
    };

    struct CustomAwaiter {
        CustomYieldInstruction* wait;
        std::shared_ptr<CustomYieldInstruction> keep;
        detail::RoutineState* state = nullptr;
        bool await_ready() const { return wait == nullptr || !wait->keepWaiting(); }
        void await_suspend(Handle h);
        void await_resume() const {
            if (state) detail::RethrowWaitError(state);
        }
    };

    template <class T>
    struct PollAwaiter {
        T value;
        detail::RoutineState* state = nullptr;
        explicit PollAwaiter(T v) : value(std::move(v)) {}
        bool await_ready() { return value.IsCompleted(); }
        void await_suspend(Handle h);
        decltype(auto) await_resume() {
            if (state) detail::RethrowWaitError(state);
            return value.Result();
        }
    };

    struct NestedAwaiter;

public:
    struct promise_type {
        detail::RoutineState* state = nullptr;
        Handle parent;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        NextFrameAwaiter await_transform(NextFrame) { return {}; }
        EndOfFrameAwaiter await_transform(WaitForEndOfFrame) { return {}; }
        TimeAwaiter await_transform(WaitForSeconds w) { return {w.seconds, false}; }
        TimeAwaiter await_transform(WaitForSecondsRealtime w) { return {w.seconds, true}; }
        PredicateAwaiter await_transform(WaitUntil w) { return {std::move(w.predicate), false}; }
        PredicateAwaiter await_transform(WaitWhile w) { return {std::move(w.predicate), true}; }
        CustomAwaiter await_transform(CustomYieldInstruction& w) { return {&w, nullptr}; }
        template <class W>
        requires std::is_base_of_v<CustomYieldInstruction, W> CustomAwaiter await_transform(const std::shared_ptr<W>& w) {
            return {w.get(), w};
        }
        NestedAwaiter await_transform(Routine child);
        template <class T>
        requires PollableResult<std::decay_t<T>> &&
            (!std::is_base_of_v<CustomYieldInstruction, std::decay_t<T>>)PollAwaiter<std::decay_t<T>> await_transform(T&& value) {
            return PollAwaiter<std::decay_t<T>>(std::forward<T>(value));
        }
    };

private:
    Handle handle_;
};

struct Routine::NestedAwaiter {
    Routine child;
    bool await_ready() const { return !child.handle_; }
    std::coroutine_handle<> await_suspend(Handle parent);
    void await_resume();
};

inline Routine::NestedAwaiter Routine::promise_type::await_transform(Routine child) { return {std::move(child)}; }

// A handle to a started routine. Copies share the routine; an empty handle refers to none.
class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(detail::RoutineState* state);
    Coroutine(const Coroutine& other);
    Coroutine(Coroutine&& other) noexcept;
    Coroutine& operator=(const Coroutine& other);
    Coroutine& operator=(Coroutine&& other) noexcept;
    ~Coroutine();

    // True when the handle refers to a routine, running or not.
    explicit operator bool() const { return state_ != nullptr; }
    // True until the routine has ended for any reason.
    bool IsRunning() const;
    // Ends the routine (no-op when it has ended). Safe from inside the routine itself.
    void Stop();
    // Runs once when the routine ends for any reason; at once when it has already ended.
    void OnEnd(std::function<void()> hook);

    bool operator==(const Coroutine& other) const { return state_ == other.state_; }
    detail::RoutineState* state() const { return state_; }

private:
    detail::RoutineState* state_ = nullptr;
};

namespace detail {
// A routine without a host (the engine's own waits, e.g. a task awaiting a routine-style wait);
// it ends when its body returns or when stopped, or with the engine.
Coroutine StartHostlessRoutine(Routine routine);
}  // namespace detail

// --- inline parts -----------------------------------------------------------------------------
inline std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.parent) {
        detail::SetLeaf(p.state, p.parent);
        return p.parent;
    }
    return std::noop_coroutine();
}

inline void Routine::NextFrameAwaiter::await_suspend(Handle h) const { detail::SuspendNextFrame(h.promise().state); }
inline void Routine::EndOfFrameAwaiter::await_suspend(Handle h) const { detail::SuspendEndOfFrame(h.promise().state); }
inline void Routine::TimeAwaiter::await_suspend(Handle h) const { detail::SuspendForTime(h.promise().state, seconds, realtime); }
inline void Routine::PredicateAwaiter::await_suspend(Handle h) {
    state = h.promise().state;
    detail::SuspendPredicate(state, std::move(predicate), whileTrue);
}
inline void Routine::CustomAwaiter::await_suspend(Handle h) {
    state = h.promise().state;
    detail::SuspendCustom(state, wait);
}

template <class T>
void Routine::PollAwaiter<T>::await_suspend(Handle h) {
    state = h.promise().state;
    detail::SuspendPredicate(
        state, [this] { return static_cast<bool>(value.IsCompleted()); }, false);
}

inline std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) {
    auto& cp = child.handle_.promise();
    cp.state = parent.promise().state;
    cp.parent = parent;
    detail::SetLeaf(cp.state, child.handle_);
    return child.handle_;
}

inline void Routine::NestedAwaiter::await_resume() {
    if (child.handle_ && child.handle_.promise().error) std::rethrow_exception(child.handle_.promise().error);
}

}  // namespace engine
