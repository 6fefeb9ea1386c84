/*
 * Pins down the order of work inside a frame and the order of a component's life messages. The
 * first test puts a hook on each listed phase, sets up one piece of work for many of them before a
 * single Step, and compares the whole journal. The second follows one component from AddComponent
 * to destruction. A change in the engine's phase order shows up as a different list of lines.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Routine.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using namespace engine;
using enginetest::Journal;
using enginetest::Recorder;
using enginetest::ScopedHooks;

namespace {

// Records a routine's resumptions in each kind of wait.
class Waiter : public Recorder {
public:
    using Recorder::Recorder;
    // The part before the first co_await runs inside StartCoroutine; each later line is written in
    // the phase that ends its wait.
    Routine Run() {
        journal()->Add("routine.first");
        co_await NextFrame{};
        journal()->Add("routine.nextFrame");
        co_await WaitForEndOfFrame{};
        journal()->Add("routine.endOfFrame");
    }
};

}  // namespace

TEST(FrameOrder, PhasesRunInTheDocumentedOrderWithTheirHooks) {
    Journal j;  // outlives the engine, whose teardown still sends messages
    // Also declared before the engine, so the hooks are removed after the engine is gone and
    // before the journal they write to.
    ScopedHooks hooks;
    engine::testing::HeadlessEngine h;
    const std::pair<FramePhase, const char*> phases[] = {
        {FramePhase::BackendEvents, "hook1"},   {FramePhase::Start, "hook2"},      {FramePhase::Update, "hook3"},
        {FramePhase::MainThreadQueue, "hook4"}, {FramePhase::Routines, "hook5"},   {FramePhase::AsyncCompletions, "hook6"},
        {FramePhase::Animators, "hook6a"},      {FramePhase::LateUpdate, "hook7"}, {FramePhase::Layout, "hook7a"},
        {FramePhase::Render, "hook8"},          {FramePhase::EndOfFrame, "hook9"}, {FramePhase::DeferredDestruction, "hook10"},
    };
    // A hook runs after its phase's own work, so its name closes that phase's group in the list,
    // as "hook2" does after "d.Start".
    for (auto [phase, name] : phases) hooks.Add(phase, [&j, name = std::string(name)] { j.Add(name); });

    auto* w = GameObject::Create("W")->AddComponent<Waiter>(&j, "w");
    h.Step();  // frame 1: Start, Update...
    j.Clear();
    w->StartCoroutine(w->Run());
    MainThreadQueue::Post([&] { j.Add("queued"); });
    h.InjectFocus(false);
    auto* doomed = GameObject::Create("D")->AddComponent<Recorder>(&j, "d");
    // The destruction is requested before the frame, yet D still gets its focus message, Start,
    // Update and LateUpdate. It goes only in the last phase.
    Destroy(doomed->gameObject());
    // Drops "routine.first" and D's Awake and OnEnable, which were written during the setup calls.
    j.Clear();
    h.Step();

    // The routine resumes twice in this one frame: the wait for the end of the frame begins in the
    // Routines phase and is over after rendering.
    const std::vector<std::string> expected = {
        "w.Focus(false)",
        "d.Focus(false)",
        "hook1",
        "d.Start",
        "hook2",
        "w.Update",
        "d.Update",
        "hook3",
        "queued",
        "hook4",
        "routine.nextFrame",
        "hook5",
        "hook6",
        "hook6a",
        "w.LateUpdate",
        "d.LateUpdate",
        "hook7",
        "hook7a",
        "hook8",
        "routine.endOfFrame",
        "hook9",
        "d.OnDisable",
        "d.OnDestroy",
        "hook10",
    };
    EXPECT_EQ(j.lines, expected);
}

TEST(FrameOrder, ComponentLifeMessagesComeInOrder) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* go = GameObject::Create("A");
    auto* a = go->AddComponent<Recorder>(&j, "a");
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));  // inside AddComponent
    h.Step();
    h.Step();
    // Both messages are sent inside these calls, between frames. Start does not come a second time
    // after re-enabling.
    a->SetEnabled(false);
    a->SetEnabled(true);
    h.Step();
    Destroy(go);
    EXPECT_TRUE(go->IsPendingDestroy());
    h.Step();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate", "a.Update",
                                                 "a.LateUpdate", "a.OnDisable", "a.OnEnable", "a.Update", "a.LateUpdate",
                                                 "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}
