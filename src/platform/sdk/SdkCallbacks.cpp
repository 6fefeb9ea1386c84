/*
 * Passes callbacks from any thread to the end of a frame on the main thread. Plain posts go
 * straight into an action queue, delayed ones wait in a mutex-guarded list, and RunPending moves
 * those that are due into the queue before draining it. The first post of either kind installs
 * RunPending as a frame hook.
 */
#include "platform/sdk/SdkCallbacks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/ActionQueue.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Time.h"

namespace sdk {
namespace {

engine::ActionQueue& Pending() {
    static engine::ActionQueue queue("sdk", "an SDK callback");
    return queue;
}

struct Delayed {
    // A point on the monotonic clock, not a length of time.
    std::chrono::nanoseconds due;
    std::uint64_t order;
    std::function<void()> callback;
};

struct DelayedList {
    std::mutex mutex;
    std::vector<Delayed> entries;
    std::uint64_t nextOrder = 0;
};

DelayedList& Later() {
    static DelayedList list;
    return list;
}

std::atomic<bool> g_hooked{false};

void RunPending() {
    std::vector<Delayed> due;
    {
        auto& later = Later();
        std::lock_guard lock(later.mutex);
        const auto now = engine::Time::Monotonic();
        // Due entries are gathered at the front and moved out under the lock. Posting and running
        // follow after its release, so a callback may itself call PostAfter without deadlock.
        auto firstLater =
            std::stable_partition(later.entries.begin(), later.entries.end(), [now](const Delayed& d) { return d.due <= now; });
        due.assign(std::make_move_iterator(later.entries.begin()), std::make_move_iterator(firstLater));
        later.entries.erase(later.entries.begin(), firstLater);
    }
    // Entries due at 5, 3 and 5 seconds, posted in that order, run as the second, the first, the
    // third.
    std::sort(due.begin(), due.end(),
              [](const Delayed& a, const Delayed& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (auto& d : due) Pending().Post(std::move(d.callback));
    Pending().Drain();
}

void Hook() {
    if (g_hooked.exchange(true)) return;
    // Frame hooks belong to the main thread; a first post from elsewhere hooks in through its queue.
    if (engine::Engine::IsMainThread()) {
        engine::AddFrameHook(engine::FramePhase::EndOfFrame, RunPending);
    } else {
        engine::MainThreadQueue::Post([] { engine::AddFrameHook(engine::FramePhase::EndOfFrame, RunPending); });
    }
}

}  // namespace

void SdkCallbacks::Post(std::function<void()> callback) {
    if (!callback) return;
    Pending().Post(std::move(callback));
    Hook();
}

void SdkCallbacks::PostAfter(double seconds, std::function<void()> callback) {
    if (!callback) return;
    // Negative, infinite and NaN delays become 0. The upper bound of 1e9 seconds is 1e18
    // nanoseconds, which still fits a 64-bit count.
    const double wait = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) : 0.0;
    {
        auto& later = Later();
        std::lock_guard lock(later.mutex);
        const auto due =
            engine::Time::Monotonic() + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(wait));
        later.entries.push_back({due, later.nextOrder++, std::move(callback)});
    }
    Hook();
}

std::size_t SdkCallbacks::PendingCount() {
    std::lock_guard lock(Later().mutex);
    return Pending().PendingCount() + Later().entries.size();
}

namespace {

void ForgetSdkCallbacks() {
    Pending().Discard();
    // The callbacks are destroyed after the lock is released, since destroying what they captured
    // may run code that posts again.
    std::vector<Delayed> dropped;
    {
        std::lock_guard lock(Later().mutex);
        dropped.swap(Later().entries);
    }
}

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_SDKCALLBACKS{"SdkCallbacks", ForgetSdkCallbacks};

}  // namespace

}  // namespace sdk
