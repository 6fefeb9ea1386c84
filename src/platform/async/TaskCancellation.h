#pragma once
// Cancellation for tasks: a source that cancels, and the tokens it hands out. Thread-safe.
// Callbacks registered on a token run once, on the thread that cancels (at once, on the
// registering thread, when the token is already cancelled); a throw from one is logged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace async {

class OperationCanceledException : public std::runtime_error {
public:
    OperationCanceledException() : std::runtime_error("The operation was canceled.") {}
    explicit OperationCanceledException(const std::string& message) : std::runtime_error(message) {}
};

// What awaiting a cancelled task throws.
class TaskCanceledException : public OperationCanceledException {
public:
    TaskCanceledException() : OperationCanceledException("A task was canceled.") {}
};

namespace detail {
struct CancellationState;
}

// Unregisters its callback when destroyed (or on Dispose).
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id);
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration() { Dispose(); }
    void Dispose();

private:
    std::shared_ptr<detail::CancellationState> state_;
    std::uint64_t id_ = 0;
};

class CancellationToken {
public:
    // A token that is never cancelled.
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state_(std::move(state)) {}
    static CancellationToken None() { return {}; }

    bool IsCancellationRequested() const;
    bool CanBeCanceled() const { return static_cast<bool>(state_); }
    // Throws OperationCanceledException when cancelled.
    void ThrowIfCancellationRequested() const;
    [[nodiscard]] CancellationRegistration Register(std::function<void()> callback) const;

private:
    std::shared_ptr<detail::CancellationState> state_;
};

class CancellationTokenSource {
public:
    CancellationTokenSource();
    CancellationToken Token() const { return CancellationToken(state_); }
    bool IsCancellationRequested() const;
    // Cancels once; later calls do nothing.
    void Cancel();
    // Cancels after the delay of frame time (main thread; needs an engine).
    void CancelAfter(std::chrono::milliseconds delay);

private:
    std::shared_ptr<detail::CancellationState> state_;
};

}  // namespace async
