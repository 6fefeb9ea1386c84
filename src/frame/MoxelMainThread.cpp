#include "frame/MoxelMainThread.h"

#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "frame/KLDebug.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/SafeCall.h"

namespace kl {
namespace {

std::mutex g_lock;
std::vector<std::function<void()>> g_queued;

}  // namespace

void MoxelMainThread::QueueEvent(std::function<void()> action) {
    if (!action) return;
    std::lock_guard lock(g_lock);
    g_queued.push_back(std::move(action));
}

std::size_t MoxelMainThread::PendingCount() {
    std::lock_guard lock(g_lock);
    return g_queued.size();
}

void MoxelMainThread::Update() { Drain(); }

void MoxelMainThread::Drain() {
    std::vector<std::function<void()>> executing;
    {
        std::lock_guard lock(g_lock);
        executing.swap(g_queued);
    }
    for (auto& action : executing) {
        try {
            action();
        } catch (...) {
            KLDebug::LogError("[MoxelMainThread] Queued action failed: " + engine::ExceptionText(std::current_exception()));
        }
    }
}

void MoxelMainThread::ResetForTests() {
    std::lock_guard lock(g_lock);
    g_queued.clear();
}

}  // namespace kl

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_MOXELMAINTHREAD{"MoxelMainThread", [] { kl::MoxelMainThread::ResetForTests(); }};
}  // namespace
