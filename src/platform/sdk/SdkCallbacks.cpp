#include "platform/sdk/SdkCallbacks.h"

#include <exception>
#include <mutex>
#include <vector>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/SafeCall.h"

namespace sdk {
namespace {

std::mutex g_lock;
std::vector<std::function<void()>> g_pending;
bool g_hooked = false;

void RunPending() {
    std::vector<std::function<void()>> run;
    {
        std::lock_guard lock(g_lock);
        run.swap(g_pending);
    }
    for (auto& callback : run) engine::SafeCall("sdk", "an SDK callback", callback);
}

}  // namespace

void SdkCallbacks::Post(std::function<void()> callback) {
    if (!callback) return;
    bool hook = false;
    {
        std::lock_guard lock(g_lock);
        g_pending.push_back(std::move(callback));
        hook = !g_hooked;
        g_hooked = true;
    }
    if (!hook) return;
    // Frame hooks belong to the main thread; a first post from elsewhere hooks in through its queue.
    if (engine::Engine::IsMainThread()) {
        engine::AddFrameHook(engine::FramePhase::EndOfFrame, RunPending);
    } else {
        engine::MainThreadQueue::Post([] { engine::AddFrameHook(engine::FramePhase::EndOfFrame, RunPending); });
    }
}

std::size_t SdkCallbacks::PendingCount() {
    std::lock_guard lock(g_lock);
    return g_pending.size();
}

void SdkCallbacks::ResetForTests() {
    std::lock_guard lock(g_lock);
    g_pending.clear();
}

}  // namespace sdk

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_SDKCALLBACKS{"SdkCallbacks", [] { sdk::SdkCallbacks::ResetForTests(); }};
}  // namespace
