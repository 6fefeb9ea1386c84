/*
 * Lets one source cancel many waiting operations through a shared state that holds a flag and a
 * map of callbacks. Register and Cancel take the same mutex, so a callback is either in the map
 * when Cancel empties it, or Register sees the flag and runs it at once. Callbacks run off the
 * lock, which lets them use the same token or its registrations.
 */
#include "platform/async/TaskCancellation.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/SafeCall.h"

namespace async {
namespace detail {

struct CancellationState {
    std::atomic<bool> canceled{false};
    std::mutex mutex;
    // Ordered by id, so callbacks run in registration order: with 1, 2 and 3 added and 2 disposed,
    // Cancel runs 1, then 3.
    std::map<std::uint64_t, std::function<void()>> callbacks;
    std::uint64_t nextId = 1;
};

}  // namespace detail

CancellationRegistration::CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id) {}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        // Drops the callback held so far, which would otherwise stay in the map with no
        // registration left to erase it.
        Dispose();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void CancellationRegistration::Dispose() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->callbacks.erase(id_);
    }
    // Released only after the guard is gone, since this may be the last owner of the mutex it
    // unlocks.
    state_.reset();
    id_ = 0;
}

bool CancellationToken::IsCancellationRequested() const { return state_ && state_->canceled.load(); }

void CancellationToken::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceledException();
}

CancellationRegistration CancellationToken::Register(std::function<void()> callback) const {
    if (!state_ || !callback) return {};
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->canceled.load()) {
            std::uint64_t id = state_->nextId++;
            state_->callbacks.emplace(id, std::move(callback));
            return CancellationRegistration(state_, id);
        }
    }
    engine::SafeCall("CancellationToken", "a cancellation callback", callback);
    return {};
}

CancellationTokenSource::CancellationTokenSource() : state_(std::make_shared<detail::CancellationState>()) {}

bool CancellationTokenSource::IsCancellationRequested() const { return state_->canceled.load(); }

void CancellationTokenSource::Cancel() {
    std::map<std::uint64_t, std::function<void()>> run;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->canceled.exchange(true)) return;
        run.swap(state_->callbacks);
    }
    for (auto& [id, callback] : run) engine::SafeCall("CancellationToken", "a cancellation callback", callback);
}

void CancellationTokenSource::CancelAfter(std::chrono::milliseconds delay) {
    // The pending timer does not keep the state alive, but a token that outlives the source is
    // still cancelled.
    std::weak_ptr<detail::CancellationState> weak = state_;
    engine::Engine::Require().CallAfter(delay, [weak] {
        if (auto state = weak.lock()) {
            CancellationTokenSource source;
            source.state_ = state;
            source.Cancel();
        }
    });
}

}  // namespace async
