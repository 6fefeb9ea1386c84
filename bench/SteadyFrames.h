#pragma once
// What the frame benchmarks share: a counting allocator (heap allocations on this thread), the
// draw list collected every frame as a drawing backend does, and steady frames measured with
// their allocations and layout work.
//
// Include it in exactly one file of a benchmark program: it replaces the global operator new.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/ui/DrawList.h"
#include "platform/engine/ui/LayoutGroup.h"

// --- counting allocator ---------------------------------------------------------------------------
namespace benchsupport {
inline thread_local std::uint64_t t_allocations = 0;

inline void* Allocate(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

inline void* AllocateAligned(std::size_t size, std::align_val_t align) {
    ++t_allocations;
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace benchsupport

void* operator new(std::size_t size) { return benchsupport::Allocate(size); }
void* operator new[](std::size_t size) { return benchsupport::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++benchsupport::t_allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++benchsupport::t_allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) { return benchsupport::AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return benchsupport::AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace benchsupport {

struct Quiet {
    Quiet() { engine::Log::SetLevel(engine::LogLevel::Warning); }
};

// Collects the draw list every frame, as a drawing backend does.
class Drawing {
public:
    Drawing() : hook_(engine::AddFrameHook(engine::FramePhase::Render, [this] { engine::DrawList::Collect(items_); })) {}
    ~Drawing() { engine::RemoveFrameHook(hook_); }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    std::size_t size() const { return items_.size(); }

private:
    std::vector<engine::DrawItem> items_;
    engine::FrameHookId hook_;
};

// Runs steady frames (step runs one), reporting CPU per frame, allocations per frame ("allocs"),
// elements laid out per frame ("laid_out") and, with a drawing, the draw list's size ("drawn").
inline void RunSteadyFrames(benchmark::State& state, const std::function<void()>& step, const Drawing* drawing) {
    // Settle: smoothed meters converge, first-frame work is done, buffers reach their size.
    for (int i = 0; i < 240; ++i) step();
    std::uint64_t allocations = 0;
    const std::uint64_t laidOut = engine::LayoutRebuilder::ElementsLaidOut();
    for (auto _ : state) {
        const std::uint64_t before = t_allocations;
        step();
        allocations += t_allocations - before;
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["laid_out"] = benchmark::Counter(static_cast<double>(engine::LayoutRebuilder::ElementsLaidOut() - laidOut),
                                                    benchmark::Counter::kAvgIterations);
    if (drawing != nullptr) state.counters["drawn"] = static_cast<double>(drawing->size());
}

// As a new process would: everything process-wide forgotten, the benchmark's log level kept.
inline void ForgetProcess() {
    const engine::LogLevel level = engine::Log::GetLevel();
    base::ResetProcessState();
    engine::Log::SetLevel(level);
}

}  // namespace benchsupport
