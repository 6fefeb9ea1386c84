// Cost of the frame loop: an idle frame, frames with many waiting routines (conditions that stay
// false, and time waits that are not due), and queuing plus draining main-thread actions.
// Beside them, bare loops over plain vectors that test the same conditions: the engine's cost
// per waiting routine should stay within a small factor of them and grow linearly.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Routine.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace {

class Host : public engine::Behaviour {};

struct Quiet {
    Quiet() { engine::Log::SetLevel(engine::LogLevel::Warning); }
};

engine::Routine WaitForFlag(const bool* flag) {
    co_await engine::WaitUntil([flag] { return *flag; });
}

engine::Routine Sleep() { co_await engine::WaitForSeconds(1e6); }

void BM_FrameWithWaitingConditions(benchmark::State& state) {
    Quiet quiet;
    engine::testing::HeadlessEngine h;
    auto* host = engine::GameObject::Create("Host")->AddComponent<Host>();
    bool never = false;
    for (int i = 0; i < state.range(0); ++i) host->StartCoroutine(WaitForFlag(&never));
    h.Step();
    for (auto _ : state) h.Step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["routines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FrameWithWaitingConditions)->Arg(0)->Arg(100)->Arg(10000);

void BM_FrameWithTimeWaits(benchmark::State& state) {
    Quiet quiet;
    engine::testing::HeadlessEngine h;
    auto* host = engine::GameObject::Create("Host")->AddComponent<Host>();
    for (int i = 0; i < state.range(0); ++i) host->StartCoroutine(Sleep());
    h.Step();
    for (auto _ : state) h.Step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithTimeWaits)->Arg(0)->Arg(100)->Arg(10000);

void BM_QueueAndDrainActions(benchmark::State& state) {
    Quiet quiet;
    engine::testing::HeadlessEngine h;
    h.Step();
    long ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) engine::MainThreadQueue::Post([&ran] { ++ran; });
        h.Step();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueueAndDrainActions)->Arg(10000);

// The same conditions as BM_FrameWithWaitingConditions, tested over a plain vector.
void BM_BareLoopConditions(benchmark::State& state) {
    bool never = false;
    std::vector<std::function<bool()>> conditions;
    for (int i = 0; i < state.range(0); ++i) conditions.emplace_back([flag = &never] { return *flag; });
    for (auto _ : state) {
        int met = 0;
        for (auto& c : conditions) met += c() ? 1 : 0;
        benchmark::DoNotOptimize(met);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareLoopConditions)->Arg(100)->Arg(10000);

// The time waits' test over a plain vector: compare each due time with now.
void BM_BareLoopTimes(benchmark::State& state) {
    std::vector<long long> due(static_cast<std::size_t>(state.range(0)), 1'000'000'000'000LL);
    long long now = 0;
    for (auto _ : state) {
        int met = 0;
        for (long long d : due) met += d <= now ? 1 : 0;
        benchmark::DoNotOptimize(met);
        ++now;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareLoopTimes)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
