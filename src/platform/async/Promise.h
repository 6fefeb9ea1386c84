#pragma once
// The framework's promises.
//
// A Promise<T> is a shared handle to one pending-then-settled result: copies name the same
// promise. `Promise<T> p;` makes a new pending promise; `Promise<T> p = nullptr;` is a null
// handle (operator bool is false; using it throws std::logic_error).
//
// Settling: Resolve/Reject settle once, from any thread. Settling a promise that is already
// settled throws PromiseStateException; TryResolve/TryReject answer false instead, for code
// where two sources race (a reply against its time-out). A failure keeps its own type: handlers
// get the std::exception_ptr and may rethrow it to catch the type they expect. Reject(object)
// stores a copy of the object as its static type: inside a catch block pass
// std::current_exception(), not the caught base-class reference.
//
// Handlers run synchronously on the settling thread, in the order they were attached. Attached
// to a promise that is already settled, a handler runs inside the attaching call. No lock is
// held while a handler runs. A throw from any handler rejects the promise returned by that call
// (so a later Catch gets it).
//
// Unhandled rejections: a rejected promise is unhandled when no handler was ever attached to it
// (before or after it settled) by the time its last handle goes away. Then/Catch/Finally hand a
// failure on to the promise they return, so in a chain only its last link can be unhandled, and
// a failure is reported once. Done() ends a chain: a failure reaching it is reported at once.
// Reports go to UnhandledRejection(), on the thread that drops the last handle (or runs the
// Done); with no subscriber they are written to the platform log as errors.

#include <concepts>
#include <cstddef>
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

#include "platform/async/Event.h"

namespace async {

enum class PromiseState { Pending, Resolved, Rejected };

// The promise library's own failure type.
class PromiseException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Misuse: settling a promise twice.
class PromiseStateException : public PromiseException {
public:
    using PromiseException::PromiseException;
};

// Process-wide event for unhandled rejections (see above). Never destroyed.
Event<const std::exception_ptr&>& UnhandledRejection();

template <class T>
class Promise;

namespace detail {

void ReportUnhandledRejection(const std::exception_ptr& error) noexcept;

template <class T>
struct IsPromise : std::false_type {};
template <class U>
struct IsPromise<Promise<U>> : std::true_type {};

// The promise a handler result turns into: a value U gives Promise<U>, a Promise<U> is waited
// for, nothing gives Promise<void>.
template <class R>
struct ChainOf {
    using type = Promise<R>;
};
template <class U>
struct ChainOf<Promise<U>> {
    using type = Promise<U>;
};

template <class T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class E>
concept FailureObject = std::is_class_v<std::remove_cvref_t<E>> && !std::is_same_v<std::remove_cvref_t<E>, std::exception_ptr>;

template <class T>
class PromiseCore {
public:
    using Value = StoredValue<T>;
    using Handler = std::function<void(PromiseCore&)>;

    PromiseCore() = default;
    PromiseCore(const PromiseCore&) = delete;
    PromiseCore& operator=(const PromiseCore&) = delete;
    ~PromiseCore() {
        if (state_ == PromiseState::Rejected && !handled_) ReportUnhandledRejection(error_);
    }

    PromiseState State() const {
        std::lock_guard lock(mutex_);
        return state_;
    }

    template <class... A>
    bool TryResolve(A&&... value) {
        std::vector<Handler> run;
        {
            std::lock_guard lock(mutex_);
            if (state_ != PromiseState::Pending) return false;
            value_.emplace(std::forward<A>(value)...);
            state_ = PromiseState::Resolved;
            run.swap(handlers_);
        }
        RunAll(run);
        return true;
    }

    bool TryReject(std::exception_ptr error) {
        std::vector<Handler> run;
        {
            std::lock_guard lock(mutex_);
            if (state_ != PromiseState::Pending) return false;
            error_ = std::move(error);
            state_ = PromiseState::Rejected;
            run.swap(handlers_);
        }
        RunAll(run);
        return true;
    }

    void Attach(Handler handler) {
        {
            std::lock_guard lock(mutex_);
            handled_ = true;
            if (state_ == PromiseState::Pending) {
                handlers_.push_back(std::move(handler));
                return;
            }
        }
        Run(handler);
    }

    // For handlers: the promise is settled and these no longer change.
    bool WasResolved() const { return state_ == PromiseState::Resolved; }
    const Value& GetValue() const { return *value_; }
    const std::exception_ptr& GetError() const { return error_; }

private:
    void Run(Handler& handler) {
        try {
            handler(*this);
        } catch (...) {
            // The library's own handlers catch everything; this only guards the chain.
            ReportUnhandledRejection(std::current_exception());
        }
    }
    void RunAll(std::vector<Handler>& handlers) {
        for (auto& h : handlers) Run(h);
    }

    mutable std::mutex mutex_;
    PromiseState state_ = PromiseState::Pending;
    std::optional<Value> value_;
    std::exception_ptr error_;
    bool handled_ = false;
    std::vector<Handler> handlers_;
};

}  // namespace detail

template <class T>
class Promise {
    using Core = detail::PromiseCore<T>;
    using Value = detail::StoredValue<T>;

    template <class F>
    static constexpr bool TAKES_VALUE = std::is_void_v<T> ? std::is_invocable_v<F&> : std::is_invocable_v<F&, const Value&>;

    template <class F>
    struct ResolvedResultOf {
        using type = std::invoke_result_t<F&>;
    };
    template <class F>
    requires(!std::is_void_v<T>) struct ResolvedResultOf<F> {
        using type = std::invoke_result_t<F&, const Value&>;
    };
    template <class F>
    using ResolvedResult = std::remove_cvref_t<typename ResolvedResultOf<F>::type>;
    template <class G>
    using RejectedResult = std::remove_cvref_t<std::invoke_result_t<G&, const std::exception_ptr&>>;

public:
    using ValueType = T;

    // A new pending promise.
    Promise() : core_(std::make_shared<Core>()) {}
    // A null handle.
    Promise(std::nullptr_t) noexcept {}  // NOLINT

    // A new pending promise handed to producer at once; a throw from the producer rejects it
    // (when still pending) instead of reaching the caller.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Promise> && std::is_invocable_v<F&, Promise>) explicit Promise(F&& producer)
        : Promise() {
        try {
            producer(*this);
        } catch (...) {
            TryReject(std::current_exception());
        }
    }

    explicit operator bool() const noexcept { return core_ != nullptr; }
    friend bool operator==(const Promise& a, const Promise& b) noexcept { return a.core_ == b.core_; }

    PromiseState State() const { return C().State(); }
    bool IsPending() const { return State() == PromiseState::Pending; }
    bool IsResolved() const { return State() == PromiseState::Resolved; }
    bool IsRejected() const { return State() == PromiseState::Rejected; }

    // --- settling -------------------------------------------------------------------------
    void Resolve(Value value) const requires(!std::is_void_v<T>) {
        if (!C().TryResolve(std::move(value))) ThrowSettled();
    }
    void Resolve() const requires std::is_void_v<T> {
        if (!C().TryResolve()) ThrowSettled();
    }
    bool TryResolve(Value value) const requires(!std::is_void_v<T>) { return C().TryResolve(std::move(value)); }
    bool TryResolve() const requires std::is_void_v<T> { return C().TryResolve(); }

    // A null failure is misuse (std::invalid_argument).
    void Reject(std::exception_ptr error) const {
        if (!TryReject(std::move(error))) ThrowSettled();
    }
    template <detail::FailureObject E>
    void Reject(E&& failure) const {
        Reject(std::make_exception_ptr(std::forward<E>(failure)));
    }
    bool TryReject(std::exception_ptr error) const {
        if (!error) throw std::invalid_argument("a promise must be rejected with a failure");
        return C().TryReject(std::move(error));
    }
    template <detail::FailureObject E>
    bool TryReject(E&& failure) const {
        return TryReject(std::make_exception_ptr(std::forward<E>(failure)));
    }

    // --- handlers -------------------------------------------------------------------------

    // onResolved takes the value (const T&; nothing for Promise<void>) and gives nothing, a
    // value U, or a Promise<U> to wait for. A failure passes on to the returned promise.
    template <class F>
    auto Then(F&& onResolved) const {
        static_assert(TAKES_VALUE<F>, "the success handler must take the promise's value");
        using R = ResolvedResult<F>;
        using Chained = typename detail::ChainOf<R>::type;
        Chained child;
        C().Attach([child, f = std::forward<F>(onResolved)](Core& core) mutable {
            if (core.WasResolved()) {
                SettleWith<R>(child, [&]() -> decltype(auto) { return CallResolved(f, core); });
            } else {
                child.TryReject(core.GetError());
            }
        });
        return child;
    }

    // Both handlers must lead to the same kind of promise; a failure handled by onRejected
    // settles the returned promise with onRejected's result.
    template <class F, class G>
    auto Then(F&& onResolved, G&& onRejected) const {
        static_assert(TAKES_VALUE<F>, "the success handler must take the promise's value");
        using R = ResolvedResult<F>;
        using RR = RejectedResult<G>;
        using Chained = typename detail::ChainOf<R>::type;
        static_assert(std::is_same_v<Chained, typename detail::ChainOf<RR>::type>,
                      "both handlers must give the same kind of result");
        Chained child;
        C().Attach([child, f = std::forward<F>(onResolved), g = std::forward<G>(onRejected)](Core& core) mutable {
            if (core.WasResolved()) {
                SettleWith<R>(child, [&]() -> decltype(auto) { return CallResolved(f, core); });
            } else {
                SettleWith<RR>(child, [&]() -> decltype(auto) { return g(core.GetError()); });
            }
        });
        return child;
    }

    // onRejected takes the failure. Giving nothing returns a Promise<void> that resolves once
    // the source resolved or the handler ran; giving a T (or a Promise<T>) recovers: the result
    // is a Promise<T> with the source's value or the handler's.
    template <class G>
    auto Catch(G&& onRejected) const {
        using RR = RejectedResult<G>;
        using Chained = typename detail::ChainOf<RR>::type;
        if constexpr (std::is_void_v<RR>) {
            Promise<void> child;
            C().Attach([child, g = std::forward<G>(onRejected)](Core& core) mutable {
                if (core.WasResolved()) {
                    child.TryResolve();
                } else {
                    SettleWith<void>(child, [&] { g(core.GetError()); });
                }
            });
            return child;
        } else {
            static_assert(std::is_same_v<Chained, Promise<T>>,
                          "a rejection handler gives the promise's own value type, or nothing");
            Promise<T> child;
            C().Attach([child, g = std::forward<G>(onRejected)](Core& core) mutable {
                if (core.WasResolved()) {
                    PassOn(child, core);
                } else {
                    SettleWith<RR>(child, [&]() -> decltype(auto) { return g(core.GetError()); });
                }
            });
            return child;
        }
    }

    // onSettled (no arguments) runs either way; the returned promise then settles as this one
    // did, or is rejected with onSettled's own failure.
    template <class F>
    Promise Finally(F&& onSettled) const {
        Promise child;
        C().Attach([child, f = std::forward<F>(onSettled)](Core& core) mutable {
            try {
                f();
            } catch (...) {
                child.TryReject(std::current_exception());
                return;
            }
            PassOn(child, core);
        });
        return child;
    }

    // Ends a chain: a failure that reaches it, or a throw from onResolved, is reported as
    // unhandled at once.
    void Done() const {
        C().Attach([](Core& core) {
            if (!core.WasResolved()) detail::ReportUnhandledRejection(core.GetError());
        });
    }
    template <class F>
    void Done(F&& onResolved) const {
        static_assert(TAKES_VALUE<F>, "the success handler must take the promise's value");
        C().Attach([f = std::forward<F>(onResolved)](Core& core) mutable {
            if (!core.WasResolved()) {
                detail::ReportUnhandledRejection(core.GetError());
                return;
            }
            try {
                CallResolved(f, core);
            } catch (...) {
                detail::ReportUnhandledRejection(std::current_exception());
            }
        });
    }

    // --- factories ------------------------------------------------------------------------
    static Promise Resolved(Value value) requires(!std::is_void_v<T>) {
        Promise p;
        p.Resolve(std::move(value));
        return p;
    }
    static Promise Resolved() requires std::is_void_v<T> {
        Promise p;
        p.Resolve();
        return p;
    }
    static Promise Rejected(std::exception_ptr error) {
        Promise p;
        p.Reject(std::move(error));
        return p;
    }
    template <detail::FailureObject E>
    static Promise Rejected(E&& failure) {
        return Rejected(std::make_exception_ptr(std::forward<E>(failure)));
    }

    // Resolves once every promise resolved (with the values in list order; Promise<void> for
    // void promises), or is rejected with the first failure. An empty list resolves at once. A
    // null promise in the list is misuse (std::invalid_argument).
    static auto All(std::vector<Promise> promises) {
        for (const auto& p : promises) {
            if (!p) throw std::invalid_argument("Promise::All of a null promise");
        }
        if constexpr (std::is_void_v<T>) {
            Promise<void> all;
            struct Count {
                std::mutex mutex;
                std::size_t remaining;
            };
            auto count = std::make_shared<Count>();
            count->remaining = promises.size();
            if (promises.empty()) all.TryResolve();
            for (const auto& p : promises) {
                p.core_->Attach([all, count](Core& core) {
                    if (!core.WasResolved()) {
                        all.TryReject(core.GetError());
                        return;
                    }
                    bool last;
                    {
                        std::lock_guard lock(count->mutex);
                        last = --count->remaining == 0;
                    }
                    if (last) all.TryResolve();
                });
            }
            return all;
        } else {
            Promise<std::vector<T>> all;
            struct Values {
                std::mutex mutex;
                std::vector<std::optional<T>> values;
                std::size_t remaining;
            };
            auto values = std::make_shared<Values>();
            values->values.resize(promises.size());
            values->remaining = promises.size();
            if (promises.empty()) all.TryResolve(std::vector<T>{});
            for (std::size_t i = 0; i < promises.size(); ++i) {
                promises[i].core_->Attach([all, values, i](Core& core) {
                    if (!core.WasResolved()) {
                        all.TryReject(core.GetError());
                        return;
                    }
                    std::vector<T> ready;
                    {
                        std::lock_guard lock(values->mutex);
                        values->values[i] = core.GetValue();
                        if (--values->remaining != 0) return;
                        ready.reserve(values->values.size());
                        for (auto& v : values->values) ready.push_back(std::move(*v));
                    }
                    all.TryResolve(std::move(ready));
                });
            }
            return all;
        }
    }

private:
    template <class>
    friend class Promise;

    Core& C() const {
        if (!core_) throw std::logic_error("use of a null promise");
        return *core_;
    }

    [[noreturn]] static void ThrowSettled() { throw PromiseStateException("the promise is already settled"); }

    template <class F>
    static decltype(auto) CallResolved(F& f, Core& core) {
        if constexpr (std::is_void_v<T>) {
            return f();
        } else {
            return f(core.GetValue());
        }
    }

    // Settles child the way core settled.
    template <class U>
    static void PassOn(const Promise<U>& child, detail::PromiseCore<U>& core) {
        if (!core.WasResolved()) {
            child.TryReject(core.GetError());
        } else if constexpr (std::is_void_v<U>) {
            child.TryResolve();
        } else {
            child.TryResolve(core.GetValue());
        }
    }

    // Settles child from a handler call giving R (nothing, a value, or a promise to wait for).
    template <class R, class Child, class Call>
    static void SettleWith(const Child& child, Call&& call) noexcept {
        try {
            if constexpr (std::is_void_v<R>) {
                call();
                child.TryResolve();
            } else if constexpr (detail::IsPromise<R>::value) {
                Adopt(child, R(call()));
            } else {
                child.TryResolve(call());
            }
        } catch (...) {
            child.TryReject(std::current_exception());
        }
    }

    template <class U>
    static void Adopt(const Promise<U>& child, const Promise<U>& inner) {
        if (!inner) {
            child.TryReject(PromiseException("a handler gave a null promise"));
            return;
        }
        if (inner.core_ == child.core_) {
            child.TryReject(PromiseException("a promise cannot wait for itself"));
            return;
        }
        inner.core_->Attach([child](detail::PromiseCore<U>& core) { PassOn(child, core); });
    }

    std::shared_ptr<Core> core_;
};

}  // namespace async
