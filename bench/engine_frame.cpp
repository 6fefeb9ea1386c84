// Cost of the frame loop: an idle frame, frames with many waiting routines (conditions that stay
// false, and time waits that are not due), queuing plus draining main-thread actions, and steady
// frames of real scenes. Beside them, bare loops over plain vectors that test the same
// conditions: the engine's cost per waiting routine should stay within a small factor of them
// and grow linearly.
//
// Steady frames (nothing changes from one frame to the next) are counted by a counting
// allocator: "allocs" is heap allocations per frame on the main thread; "laid_out" is elements
// the layout phase laid out per frame. Every frame also collects the draw list, as a drawing
// backend does. The scenes:
//   - BM_SteadyFrameFirstScene: the game's boot scene run to its first scene, with the debug
//     overlay the shipped (development) build configuration puts up; arg 0 disables the
//     overlay's performance meter, whose frame-rate text the framework formats every frame.
//   - BM_SteadyFrameEngineUi: engine components only (canvases, layout groups, a masked scroll
//     view of 200 labels, images, a canvas group, buttons, waiting routines, frame hooks).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "SteadyFrames.h"
#include "app/GameScenes.h"
#include "frame/BuildConfig.h"
#include "hub/KLApp.h"
#include "platform/async/WorkerPool.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/DrawList.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/Text.h"
#include "presentation/PerformanceDebugUI.h"

namespace {

using benchsupport::Drawing;
using benchsupport::ForgetProcess;
using benchsupport::Quiet;
using benchsupport::RunSteadyFrames;

class Host : public engine::Behaviour {};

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
BENCHMARK(BM_FrameWithWaitingConditions)->Arg(0)->Arg(100)->Arg(10000)->Arg(100000);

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
BENCHMARK(BM_BareLoopConditions)->Arg(100)->Arg(10000)->Arg(100000);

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

// --- steady frames of real scenes -----------------------------------------------------------------

void BM_SteadyFrameFirstScene(benchmark::State& state) {
    Quiet quiet;
    {
        engine::testing::HeadlessEngine h;
        Drawing drawing;
        // The studio server's calls (remote values, sign-in) fail at once, with no name lookup.
        kl::BuildConfig::SetServerAddressOverride("offline:");
        app::RegisterGameScenes();
        engine::SceneManager::LoadScene(0);
        for (int frames = 0; frames < 1000 && engine::GameObject::Find("GameInitialization") == nullptr; ++frames) {
            h.Step();
            // The dependency check answers on a worker; let it, rather than spinning frames.
            if (!kl::KLApp::IsInitialized()) async::WorkerPool::Shared().WaitIdle();
        }
        h.Step(2);
        if (engine::GameObject::Find("GameInitialization") == nullptr) state.SkipWithError("the first scene did not load");
        if (state.range(0) == 0) {
            for (auto* meter : engine::FindObjectsOfType<kl::PerformanceDebugUI>()) meter->SetEnabled(false);
        }
        RunSteadyFrames(
            state, [&h] { h.Step(); }, &drawing);
    }
    ForgetProcess();
}
BENCHMARK(BM_SteadyFrameFirstScene)->ArgName("meter")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

engine::GameObject* Element(const std::string& name, engine::Transform* parent, engine::Vector2 size) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(go)->SetSizeDelta(size);
    return go;
}

// A screen of the kind the game builds, from engine components alone.
void BuildEngineUi(Host* host, const bool* never) {
    engine::Canvas* back = engine::ui::CreateCanvas("Back", 0);
    engine::GameObject* backdrop = Element("Backdrop", back->transform(), {});
    engine::ui::RectOf(backdrop)->Stretch();
    backdrop->AddComponent<engine::Image>()->SetColor({0.1f, 0.1f, 0.3f, 1});

    // A bar of buttons laid out by a horizontal group.
    engine::GameObject* bar = Element("Bar", back->transform(), {500, 80});
    bar->AddComponent<engine::HorizontalLayoutGroup>()->SetSpacing(8);
    for (int i = 0; i < 5; ++i) {
        engine::GameObject* button = Element("Button" + std::to_string(i), bar->transform(), {90, 70});
        button->AddComponent<engine::Image>();
        button->AddComponent<engine::Button>();
        engine::GameObject* label = Element("Label", button->transform(), {90, 70});
        label->AddComponent<engine::Text>("Tab " + std::to_string(i));
    }

    // A masked scroll view of 200 labels in a vertical group, under a canvas group.
    engine::Canvas* front = engine::ui::CreateCanvas("Front", 10);
    engine::GameObject* view = Element("View", front->transform(), {500, 600});
    view->AddComponent<engine::CanvasGroup>()->SetAlpha(0.9f);
    view->AddComponent<engine::Image>()->SetColor({0, 0, 0, 0.5f});
    view->AddComponent<engine::RectMask2D>();
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    engine::GameObject* content = Element("Content", view->transform(), {500, 0});
    auto* column = content->AddComponent<engine::VerticalLayoutGroup>();
    column->SetChildForceExpandHeight(false);
    column->SetChildControlHeight(true);
    auto* fitter = content->AddComponent<engine::ContentSizeFitter>();
    fitter->SetVerticalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
    scroll->SetContent(engine::ui::RectOf(content));
    for (int i = 0; i < 200; ++i) {
        engine::GameObject* line = Element("Line" + std::to_string(i), content->transform(), {500, 24});
        line->AddComponent<engine::Text>(i % 3 == 0 ? "<color=#ff8080>a line of the log</color> " + std::to_string(i)
                                                    : "a line of the log " + std::to_string(i));
    }
    // A fill bar and a few waits, as a loading screen has.
    engine::GameObject* fill = Element("Fill", front->transform(), {400, 20});
    auto* image = fill->AddComponent<engine::Image>();
    image->SetType(engine::Image::Type::Filled);
    image->SetFillMethod(engine::Image::FillMethod::Horizontal);
    image->SetFillAmount(0.4f);
    for (int i = 0; i < 20; ++i) host->StartCoroutine(WaitForFlag(never));
}

void BM_SteadyFrameEngineUi(benchmark::State& state) {
    Quiet quiet;
    {
        engine::testing::HeadlessEngine h;
        Drawing drawing;
        int ticks = 0;
        const engine::FrameHookId tick = engine::AddFrameHook(engine::FramePhase::Update, [&ticks] { ++ticks; });
        auto* host = engine::GameObject::Create("Host")->AddComponent<Host>();
        bool never = false;
        BuildEngineUi(host, &never);
        RunSteadyFrames(
            state, [&h] { h.Step(); }, &drawing);
        engine::RemoveFrameHook(tick);
        benchmark::DoNotOptimize(ticks);
    }
    ForgetProcess();
}
BENCHMARK(BM_SteadyFrameEngineUi)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
