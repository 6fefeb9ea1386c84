#include "platform/sdk/SdkCallbacks.h"

#include <atomic>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/ActionQueue.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/MainThreadQueue.h"

namespace sdk {
namespace {

engine::ActionQueue& Pending() {
    static engine::ActionQueue queue("sdk", "an SDK callback");
    return queue;
}

std::atomic<bool> g_hooked{false};

void RunPending() { Pending().Drain(); }

}  // namespace

void SdkCallbacks::Post(std::function<void()> callback) {
    if (!callback) return;
    Pending().Post(std::move(callback));
    if (g_hooked.exchange(true)) return;
    // Frame hooks belong to the main thread; a first post from elsewhere hooks in through its queue.
    if (engine::Engine::IsMainThread()) {
        engine::AddFrameHook(engine::FramePhase::EndOfFrame, RunPending);
    } else {
        engine::MainThreadQueue::Post([] { engine::AddFrameHook(engine::FramePhase::EndOfFrame, RunPending); });
    }
}

std::size_t SdkCallbacks::PendingCount() { return Pending().PendingCount(); }

namespace {

void ForgetSdkCallbacks() { Pending().Discard(); }

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_SDKCALLBACKS{"SdkCallbacks", ForgetSdkCallbacks};

}  // namespace

}  // namespace sdk
