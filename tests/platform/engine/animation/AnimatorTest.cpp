/*
 * Drives animators through whole frames on a headless engine and checks what they write, which
 * state they end in and which events they fire. A test builds a controller from states, clips and
 * transitions, puts it on an object, sets parameters, steps the engine and reads the result. The
 * first step has a delta of 0, so it enters the default state at time 0 and later steps move it
 * on. Event receivers note their calls in a list owned by the test, which is declared before the
 * engine so that it outlives the components writing to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "AnimatorTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"

using animtest::DoEvent;
using animtest::EventProbe;
using animtest::Fired;
using animtest::Names;
using animtest::NoteEvent;
using engine::AnimatedProperty;
using engine::AnimationClip;
using engine::AnimationCurve;
using engine::Animator;
using engine::AnimatorController;
using engine::AnimatorState;
using engine::GameObject;
using Strings = std::vector<std::string>;

namespace {

// The initializer runs before main, so the probe's event names are known to every test here
// without a call in each. Tests that add names of their own take them out again at the end.
const bool kProbeEvents = [] {
    engine::AnimationEvents::Register("Note", &EventProbe::Note);
    engine::AnimationEvents::Register("NoteFloat", &EventProbe::NoteFloat);
    engine::AnimationEvents::Register("Do", &EventProbe::Do);
    return true;
}();

// A state of `seconds` whose clip only carries events.
std::shared_ptr<AnimationClip> EventClip(float seconds, std::vector<engine::AnimationEvent> events = {}, bool loop = false) {
    auto clip = std::make_shared<AnimationClip>();
    // The explicit length fixes how long the state lasts, so an event placed later than `seconds`
    // would not stretch it.
    clip->SetLength(seconds).SetLooping(loop);
    for (auto& e : events) clip->AddEvent(std::move(e));
    return clip;
}

// The pointers do not own anything: the objects belong to the engine, and a receiver may destroy
// them during a step. After that the pointers must not be followed.
struct Rig {
    GameObject* go = nullptr;
    Animator* animator = nullptr;
    EventProbe* probe = nullptr;
};

// `fired` must stay alive as long as the probe, which keeps writing to it. The controller is
// handed over as a shared pointer, so the test may still hold references to its states.
Rig MakeRig(std::shared_ptr<AnimatorController> controller, std::vector<Fired>* fired, const char* name = "Animated") {
    Rig r;
    r.go = GameObject::Create(name);
    r.probe = r.go->AddComponent<EventProbe>(fired);
    r.animator = r.go->AddComponent<Animator>(std::move(controller));
    return r;
}

std::string StateOf(const Animator* a) { return a->currentState() ? a->currentState()->name() : "<none>"; }

}  // namespace

// --- clips on objects -------------------------------------------------------------------------

TEST(Animator, ClipWritesPositionScaleRotationAlphaAndChildFlags) {
    engine::testing::HeadlessEngine h;
    GameObject* card = GameObject::Create("Card");
    auto* group = card->AddComponent<engine::CanvasGroup>();
    GameObject* labels = GameObject::Create("Labels", card->transform());
    GameObject* glow = engine::ui::CreateElement("Glow", labels->transform());
    auto* image = glow->AddComponent<engine::Image>();
    // The child starts switched off, so the step curve's change to 1 at 0.5 s is visible as a real
    // change. Its own child is still animated while it is off.
    labels->SetActive(false);

    auto show = std::make_shared<AnimationClip>("Show");
    // A curve names its target by the path of child names below the animator's object, as in
    // "Labels/Glow". The last binding points at a path that does not exist.
    show->SetCurve("", AnimatedProperty::LocalPositionX, AnimationCurve::Linear(0, 0, 1, 100))
        .SetCurve("", AnimatedProperty::LocalScaleY, AnimationCurve::Linear(0, 1, 1, 2))
        .SetCurve("", AnimatedProperty::LocalRotation, AnimationCurve::Linear(0, 0, 1, 90))
        .SetCurve("", AnimatedProperty::Alpha, AnimationCurve::Linear(0, 0, 1, 1))
        .SetCurve("Labels", AnimatedProperty::Active, AnimationCurve::Steps({{0, 0}, {0.5f, 1}}))
        .SetCurve("Labels/Glow", AnimatedProperty::Alpha, AnimationCurve::Linear(0.5f, 1, 1, 0.25f))
        .SetCurve("Missing/Child", AnimatedProperty::LocalScaleX, AnimationCurve::Linear(0, 3, 1, 3));
    auto controller = std::make_shared<AnimatorController>("Card");
    controller->AddState("Show", show);
    card->AddComponent<Animator>(controller);

    // The rows run in order on one engine and build on each other. Glow's curve runs from 1 at 0.5
    // s to 0.25 at 1 s, so before 0.5 it holds 1 and at 0.75 it is halfway, at 0.625.
    struct Row {
        double time;
        float x, scaleY, rotation, alpha;
        bool labelsOn;
        float glowAlpha;
    } rows[] = {
        {0.0, 0, 1, 0, 0, false, 1},        {0.25, 25, 1.25f, 22.5f, 0.25f, false, 1},
        {0.5, 50, 1.5f, 45, 0.5f, true, 1}, {0.75, 75, 1.75f, 67.5f, 0.75f, true, 0.625f},
        {1.0, 100, 2, 90, 1, true, 0.25f},  {1.5, 100, 2, 90, 1, true, 0.25f},  // a clip that does not loop holds its end
    };
    for (const Row& r : rows) {
        if (r.time == 0) {
            // The first frame has no delta, so this row sees the values at time 0, already written
            // on the frame the clip starts.
            h.Step();
        } else {
            h.Step(1, 0.25);
        }
        SCOPED_TRACE(r.time);
        EXPECT_NEAR(card->transform()->localPosition().x, r.x, 1e-3);
        EXPECT_NEAR(card->transform()->localScale().y, r.scaleY, 1e-4);
        EXPECT_NEAR(card->transform()->localRotation(), r.rotation, 1e-3);
        EXPECT_NEAR(group->alpha(), r.alpha, 1e-4);
        EXPECT_EQ(labels->activeSelf(), r.labelsOn);
        EXPECT_NEAR(image->color().a, r.glowAlpha, 1e-4);
        // The binding with the missing path would write 3. It must be skipped without falling back
        // to the animator's own object.
        EXPECT_EQ(card->transform()->localScale().x, 1.f);
    }
    // Once the clip has ended it no longer writes: code may move the card.
    card->transform()->SetLocalPosition({7, 0, 0});
    // Several frames are run because a clip that kept holding its end would put x back to 100 in
    // the first of them.
    h.Step(3, 0.25);
    EXPECT_EQ(card->transform()->localPosition().x, 7.f);
}

TEST(Animator, AnimatedUiElementsMoveByAnchoredPosition) {
    engine::testing::HeadlessEngine h;
    GameObject* panel = engine::ui::CreateElement("Panel");
    GameObject* badge = engine::ui::CreateElement("Badge", panel->transform());
    auto* rt = engine::ui::RectOf(badge);
    // Both anchors sit in one corner of the panel, and the negative offsets move the badge from
    // there.
    rt->SetAnchors({1, 1}, {1, 1});
    auto slide = std::make_shared<AnimationClip>("Slide");
    slide->SetCurve("Badge", AnimatedProperty::AnchoredPositionX, AnimationCurve::Linear(0, -50, 1, -10))
        .SetCurve("Badge", AnimatedProperty::AnchoredPositionY, AnimationCurve::Constant(0, 1, -20));
    auto controller = std::make_shared<AnimatorController>();
    controller->AddState("Slide", slide);
    panel->AddComponent<Animator>(controller);
    h.Step();
    h.Step(1, 0.5);
    // Halfway through, x is -50 + 40 * 0.5 = -30, while the constant curve keeps y at -20.
    // Animating the offset leaves the anchors alone.
    EXPECT_NEAR(rt->anchoredPosition().x, -30, 1e-4);
    EXPECT_NEAR(rt->anchoredPosition().y, -20, 1e-4);
    EXPECT_EQ(rt->anchorMin(), (engine::Vector2{1, 1}));
}

// --- triggers ---------------------------------------------------------------------------------

TEST(Animator, TriggerIdsComeFromAStableNameHash) {
    static constexpr int SHOW_LABELS = Animator::StringToHash("ShowLabels");        // usable at compile time
    EXPECT_EQ(Animator::StringToHash("123456789"), static_cast<int>(0xCBF43926u));  // the CRC-32 check value
    // A literal hashed at compile time and a string put together at run time must give the same
    // id, or a stored constant would not find the parameter added by name.
    EXPECT_EQ(SHOW_LABELS, Animator::StringToHash(std::string("Show") + "Labels"));
    EXPECT_NE(Animator::StringToHash("ShowLabels"), Animator::StringToHash("HideLabels"));
    AnimatorController c;
    c.AddTrigger("ShowLabels");
    EXPECT_EQ(c.ParameterIndex(SHOW_LABELS), 0);
}

TEST(Animator, ATriggerStaysSetUntilATransitionUsesIt) {
    // The pack-opening area: the server may answer ("ServerOpen") before the pack has popped
    // out ("Focus"); the opening waits for the focus animation to end.
    std::vector<Fired> fired;
    engine::testing::HeadlessEngine h;
    auto c = std::make_shared<AnimatorController>("PackArea");
    c->AddTrigger("Focus");
    c->AddTrigger("ServerOpen");
    // These references are used after more states have been added, so the controller has to keep
    // its states at fixed addresses.
    AnimatorState& idle = c->AddState("Idle");
    AnimatorState& focused = c->AddState("Focused", EventClip(0.5f));
    AnimatorState& opening = c->AddState("Opening", EventClip(0.5f));
    AnimatorState& opened = c->AddState("Opened");
    opening.AddEvent(NoteEvent(0, "opening"));
    opening.AddEndEvent(NoteEvent(0, "opened"));
    idle.AddTransition(focused).When("Focus");
    // Both parts must hold: the trigger set and the clip played to its end. This is what makes an
    // early answer wait and not cut the focus animation short.
    focused.AddTransition(opening).When("ServerOpen").AtExitTime();
    opening.AddTransition(opened).AtExitTime();
    Rig r = MakeRig(c, &fired);
    h.Step();

    r.animator->SetTrigger(Animator::StringToHash("ServerOpen"));
    // Half a second passes, but no transition out of Idle asks for this trigger, so nothing uses
    // it up.
    h.Step(4, 0.125);
    EXPECT_EQ(StateOf(r.animator), "Idle");
    EXPECT_TRUE(r.animator->GetBool("ServerOpen"));

    r.animator->SetTrigger("Focus");
    // Taking the transition clears only the trigger it names. The other stays set for the next
    // state.
    h.Step(1, 0.125);
    EXPECT_EQ(StateOf(r.animator), "Focused");
    EXPECT_FALSE(r.animator->GetBool("Focus"));
    EXPECT_TRUE(r.animator->GetBool("ServerOpen"));
    // 3 * 0.125 = 0.375 s is short of the 0.5 s clip. Steps of 0.125 are exact in binary, so the
    // next frame hits 0.5 without rounding.
    h.Step(3, 0.125);
    EXPECT_EQ(StateOf(r.animator), "Focused");
    h.Step(1, 0.125);  // the focus animation has played
    EXPECT_EQ(StateOf(r.animator), "Opening");
    EXPECT_FALSE(r.animator->GetBool("ServerOpen"));
    h.Step(4, 0.125);
    EXPECT_EQ(StateOf(r.animator), "Opened");
    EXPECT_EQ(Names(fired), (Strings{"opening", "opened"}));
}

TEST(Animator, TriggersSetTogetherFeedSuccessiveTransitionsInThatFrame) {
    // The card's rest: "RotationEnd" then "ShowLabels", set in the same call.
    for (bool reversed : {false, true}) {
        std::vector<Fired> fired;
        engine::testing::HeadlessEngine h;
        auto c = std::make_shared<AnimatorController>("Card");
        c->AddTrigger("RotationEnd");
        c->AddTrigger("ShowLabels");
        AnimatorState& spot = c->AddState("Spotlight");
        AnimatorState& rest = c->AddState("Rest", EventClip(0.25f, {NoteEvent(0, "rest")}));
        AnimatorState& labels = c->AddState("LabelsShown", EventClip(0.25f, {NoteEvent(0, "labels")}));
        // Neither transition has an exit time, so Rest can be left in the frame it was entered
        // although its clip lasts 0.25 s.
        spot.AddTransition(rest).When("RotationEnd");
        rest.AddTransition(labels).When("ShowLabels");
        Rig r = MakeRig(c, &fired);
        h.Step();
        // The order of setting must not matter. "ShowLabels" set first finds no use in Spotlight
        // and waits until Rest is reached.
        if (reversed) {
            r.animator->SetTrigger("ShowLabels");
            r.animator->SetTrigger("RotationEnd");
        } else {
            r.animator->SetTrigger("RotationEnd");
            r.animator->SetTrigger("ShowLabels");
        }
        h.Step(1, 0.125);
        EXPECT_EQ(StateOf(r.animator), "LabelsShown") << reversed;
        // Rest is only passed through, yet its event at time 0 still fires. A state's start events
        // are not lost when it is left at once.
        EXPECT_EQ(Names(fired), (Strings{"rest", "labels"})) << reversed;
        EXPECT_FALSE(r.animator->GetBool("RotationEnd"));
        EXPECT_FALSE(r.animator->GetBool("ShowLabels"));
        EXPECT_EQ(r.animator->GetCurrentAnimatorStateInfo().time, 0.0);  // entered this frame
    }
}

TEST(Animator, StepsInPhase6aAfterUpdatesAndBeforeLateUpdate) {
    // Sets the trigger from inside Update, which shows that the animator reacts in the same frame.
    // The flag is cleared after one use, so one tap gives one trigger.
    struct Tapper : engine::Behaviour {
        Animator* animator = nullptr;
        bool tap = false;
        void Update() override {
            if (tap) animator->SetTrigger("Hide");
            tap = false;
        }
    };
    // Takes one reading per frame after the animators have run.
    struct Watcher : engine::Behaviour {
        std::vector<float> lateScales;
        void LateUpdate() override { lateScales.push_back(transform()->localScale().x); }
    };
    engine::testing::HeadlessEngine h;
    auto hide = std::make_shared<AnimationClip>("Hide");
    hide->SetCurve("", AnimatedProperty::LocalScaleX, AnimationCurve::Linear(0, 0.5f, 0.5f, 0));
    auto c = std::make_shared<AnimatorController>("Pack");
    c->AddTrigger("Hide");
    AnimatorState& idle = c->AddState("Idle");
    idle.AddTransition(c->AddState("Hide", hide)).When("Hide");
    GameObject* pack = GameObject::Create("Pack");
    auto* animator = pack->AddComponent<Animator>(c);
    auto* tapper = pack->AddComponent<Tapper>();
    tapper->animator = animator;
    auto* watcher = pack->AddComponent<Watcher>();
    std::vector<float> beforeAnimators;
    // This hook reads the scale before the animators step. It is declared after the engine, so it
    // is removed first and its captured references are still valid when it runs.
    animtest::ScopedHook hook(engine::FramePhase::AsyncCompletions,
                              [&] { beforeAnimators.push_back(pack->transform()->localScale().x); });
    h.Step();
    tapper->tap = true;
    h.Step(1, 0.125);
    h.Step(1, 0.125);
    // In the second frame the tap enters Hide at time 0, so this reading is still 1 while
    // LateUpdate already sees 0.5. In the third frame the clip is at 0.125 of 0.5 s, a quarter of
    // the way from 0.5 to 0, which gives 0.375.
    EXPECT_EQ(beforeAnimators, (std::vector<float>{1.f, 1.f, 0.5f}));
    EXPECT_EQ(watcher->lateScales, (std::vector<float>{1.f, 0.5f, 0.375f}));
}

// --- time and events --------------------------------------------------------------------------

TEST(Animator, EventsFireOnceInOrderAtTheirTimeWhateverTheFrameRate) {
    // The frame times run from far finer than the clips to one that swallows the whole chain: with
    // 2.0 a single step has to play A, B and all four events.
    for (double dt : {1.0 / 60, 0.1, 0.125, 0.3, 2.0}) {
        SCOPED_TRACE(dt);
        std::vector<Fired> fired;
        engine::testing::HeadlessEngine h;
        auto c = std::make_shared<AnimatorController>("Chain");
        AnimatorState& a = c->AddState("A", EventClip(0.5f, {NoteEvent(0.25f, "A.mid")}));
        AnimatorState& b = c->AddState("B", EventClip(0.5f, {NoteEvent(0, "B.start"), NoteEvent(0.5f, "B.end")}));
        AnimatorState& done = c->AddState("Done");
        // A's end and B's start fall on the same moment, 0.5 s. The end event must come first,
        // because it belongs to the state being left.
        a.AddEndEvent("NoteFloat");
        a.AddTransition(b).AtExitTime();
        b.AddTransition(done).AtExitTime();
        Rig r = MakeRig(c, &fired);
        h.Step();
        while (engine::Time::time() < 1.5) h.Step(1, dt);
        EXPECT_EQ(StateOf(r.animator), "Done");
        // Asserted, not expected, since the loop below indexes four entries and would read past
        // the end of a shorter list.
        ASSERT_EQ(Names(fired), (Strings{"A.mid", "float 0.000000", "B.start", "B.end"}));
        // Each in the first frame that reached its time on the sequence's own clock.
        const double expected[] = {0.25, 0.5, 0.5, 1.0};
        for (std::size_t i = 0; i < 4; ++i) {
            // An event due at t must be noted in the first frame at or after t, so in the range
            // from t to t + dt. With dt 0.3 the event at 0.25 is noted at 0.3. The small margin
            // absorbs rounding in summed frame times. Time left over from A carries into B, or
            // B.end would come late.
            EXPECT_GE(fired[i].at, expected[i] - 1e-6) << fired[i].what;
            EXPECT_LT(fired[i].at, expected[i] + dt + 1e-6) << fired[i].what;
        }
    }
}

TEST(Animator, ALoopingStateRepeatsItsEventsAndLeavesAsALoopPassesTheExitTime) {
    std::vector<Fired> fired;
    engine::testing::HeadlessEngine h;
    auto c = std::make_shared<AnimatorController>("Idle");
    c->AddBool("Leave");
    AnimatorState& loop = c->AddState("Loop", EventClip(0.5f, {NoteEvent(0.25f, "tick")}, true));
    AnimatorState& out = c->AddState("Out");
    // The exit time is tested against each pass of the loop, not against the total, so the
    // transition waits for the next end of a loop after the bool is set.
    loop.AddTransition(out).When("Leave").AtExitTime(1.f);
    Rig r = MakeRig(c, &fired);
    h.Step();
    h.Step(9, 0.125);  // 1.125 s
    EXPECT_EQ(Names(fired), (Strings{"tick", "tick"}));
    // Normalized time keeps counting over the loops: 1.125 s / 0.5 s = 2.25, so two loops are
    // complete and a quarter of the third has played. Ticks so far were at 0.25 and 0.75.
    EXPECT_NEAR(r.animator->GetCurrentAnimatorStateInfo().normalizedTime, 2.25, 1e-9);
    r.animator->SetBool("Leave", true);
    h.Step(2, 0.125);  // 1.375 s: the loop has not ended yet
    EXPECT_EQ(StateOf(r.animator), "Loop");
    h.Step(1, 0.125);  // 1.5 s
    // 1.5 s is the end of the third loop. Its tick at 1.25 has fired on the way, which makes
    // three.
    EXPECT_EQ(StateOf(r.animator), "Out");
    EXPECT_EQ(Names(fired), (Strings{"tick", "tick", "tick"}));
}

TEST(Animator, FollowsScaledTimeUnlessUnscaledAndItsSpeeds) {
    // Expected time is the elapsed time of the mode multiplied by both speeds. Four frames of 0.25
    // are 1 s unscaled and 0.5 s at the time scale of 0.5, so the "animator speed" row gives 0.5 *
    // 2 * 1 = 1.0.
    struct Case {
        const char* what;
        engine::AnimatorUpdateMode mode;
        float animatorSpeed;
        float stateSpeed;
        double expectedTime;
    } cases[] = {
        {"scaled", engine::AnimatorUpdateMode::Normal, 1, 1, 0.5},
        {"unscaled", engine::AnimatorUpdateMode::UnscaledTime, 1, 1, 1.0},
        {"animator speed", engine::AnimatorUpdateMode::Normal, 2, 1, 1.0},
        {"state speed", engine::AnimatorUpdateMode::UnscaledTime, 1, 0.5f, 0.5},
        {"stopped", engine::AnimatorUpdateMode::UnscaledTime, 0, 1, 0.0},
    };
    for (const auto& k : cases) {
        engine::testing::HeadlessEngine h;
        auto c = std::make_shared<AnimatorController>();
        // Four seconds is longer than the longest expected time, so no row reaches the end of its
        // clip.
        c->AddState("Spin", EventClip(4.f)).SetSpeed(k.stateSpeed);
        auto* a = GameObject::Create("Spinner")->AddComponent<Animator>(c);
        a->SetUpdateMode(k.mode);
        a->SetSpeed(k.animatorSpeed);
        engine::Time::SetTimeScale(0.5);
        h.Step();
        h.Step(4, 0.25);
        EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().time, k.expectedTime, 1e-9) << k.what;
    }
}

// --- receivers --------------------------------------------------------------------------------

TEST(Animator, ReceiversMayDestroyDeactivateOrRedirectTheirAnimator) {
    // Each row acts on the animator from inside one of its own events. Destroying at once,
    // deactivating or disabling drops the event still pending in that step. A destroy at the end
    // of the frame and a Play both let it fire, the latter before C starts.
    struct Case {
        const char* what;
        std::function<void(Rig&)> act;
        Strings expected;
        const char* finalState;  // nullptr: the object is gone
    } cases[] = {
        {"destroy at once", [](Rig& r) { engine::DestroyImmediate(r.go); }, {"act"}, nullptr},
        {"destroy at the end of the frame", [](Rig& r) { engine::Destroy(r.go); }, {"act", "after"}, nullptr},
        {"deactivate", [](Rig& r) { r.go->SetActive(false); }, {"act"}, "A"},
        {"disable the animator", [](Rig& r) { r.animator->SetEnabled(false); }, {"act"}, "A"},
        {"play another state", [](Rig& r) { r.animator->Play("C"); }, {"act", "after", "C"}, "C"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<Fired> fired;
        engine::testing::HeadlessEngine h;
        auto c = std::make_shared<AnimatorController>();
        AnimatorState& a = c->AddState("A", EventClip(0.5f, {DoEvent(0.25f, "act"), NoteEvent(0.3f, "after")}));
        AnimatorState& b = c->AddState("B", EventClip(0.5f, {NoteEvent(0, "B")}));
        c->AddState("C", EventClip(0.5f, {NoteEvent(0, "C")}));
        a.AddTransition(b).AtExitTime();
        Rig r = MakeRig(c, &fired);
        // This handle turns false once the object is gone, so the check at the end needs none of
        // the rig's raw pointers.
        engine::Ref<GameObject> handle = r.go;
        r.probe->actions.push_back({"act", [&r, &k] { k.act(r); }});
        h.Step();
        // 0.375 s passes both 0.25 and 0.3, so "after" is already due when the action runs.
        h.Step(1, 0.375);  // both events of A in one step
        // This brings A to 0.375 + 0.125 = 0.5, its exit time. An animator still running in A
        // would enter B and note it, so a missing "B" shows that it had stopped or moved on.
        h.Step(1, 0.125);
        EXPECT_EQ(Names(fired), k.expected);
        if (k.finalState == nullptr) {
            EXPECT_FALSE(handle);
        } else {
            ASSERT_TRUE(handle);
            EXPECT_EQ(StateOf(r.animator), k.finalState);
        }
    }
}

TEST(Animator, AnEventWithoutReceiverIsLoggedAndAThrowingReceiverEndsOnlyItsCall) {
    struct Thrower : engine::Behaviour {
        void Boom() { throw std::runtime_error("receiver failed"); }
    };
    static const bool registered = engine::AnimationEvents::Register("Boom", &Thrower::Boom);
    (void)registered;
    struct Counter : engine::Behaviour {
        int booms = 0;
        void Boom() { ++booms; }
    };
    // A second receiver type under the same name is added beside the first and does not replace
    // it: both get the call below.
    engine::AnimationEvents::Register("Boom", &Counter::Boom);
    engine::LogCapture log;
    std::vector<Fired> fired;
    engine::testing::HeadlessEngine h;
    auto clip = EventClip(0.5f, {NoteEvent(0.1f, "first")});
    clip->AddEvent(0.2f, "Boom").AddEvent(0.3f, "Nobody").AddEvent(NoteEvent(0.4f, "last"));
    auto c = std::make_shared<AnimatorController>();
    c->AddState("A", clip);
    Rig r = MakeRig(c, &fired);
    r.go->AddComponent<Thrower>();
    auto* counter = r.go->AddComponent<Counter>();
    h.Step();
    // One step covers all four events, so the exception and the missing receiver both happen with
    // later events still waiting.
    h.Step(1, 0.5);
    EXPECT_EQ(Names(fired), (Strings{"first", "last"}));
    // The other receiver is still called although Thrower threw, and "last" still fires. A failure
    // costs only the call it happened in and leaves a log line.
    EXPECT_EQ(counter->booms, 1);
    EXPECT_TRUE(log.Contains("receiver failed"));
    EXPECT_TRUE(log.Contains("animation event 'Nobody' on 'Animated' has no receiver"));
    // Registrations outlast the engine of a test, so they are undone here. The type is given
    // because two types share the name.
    engine::AnimationEvents::Unregister<Counter>("Boom");
    engine::AnimationEvents::Unregister<Thrower>("Boom");
}

TEST(Animator, ReceiversOfABaseTypeHearEventsOfDerivedComponents) {
    struct Base : engine::Behaviour {
        std::vector<std::string> heard;
        virtual void Ended() { heard.push_back("base"); }
    };
    struct Derived : Base {
        void Ended() override { heard.push_back("derived"); }
    };
    // Only the base type is registered. The component is found through it, and the call through
    // the member pointer is virtual, so the override runs.
    engine::AnimationEvents::Register("Ended", &Base::Ended);
    engine::testing::HeadlessEngine h;
    auto c = std::make_shared<AnimatorController>();
    c->AddState("A", EventClip(0.25f)).AddEndEvent("Ended");
    GameObject* go = GameObject::Create("Go");
    auto* d = go->AddComponent<Derived>();
    go->AddComponent<Animator>(c);
    h.Step();
    h.Step(1, 0.25);
    // A single entry also shows that the component is called once, not once per type it could
    // match.
    EXPECT_EQ(d->heard, (Strings{"derived"}));
    engine::AnimationEvents::Unregister<Base>("Ended");
}

// --- parameters and transitions ---------------------------------------------------------------

TEST(Animator, ConditionsOnBoolsFloatsAndInts) {
    // `condition` shapes the transition while the controller is built, and `set` changes the
    // parameters of the finished animator. Greater and less are strict: 0.5 is not above 0.5.
    // Several conditions on one transition must all hold, so in the last row the untouched Count
    // blocks it.
    struct Case {
        const char* what;
        std::function<void(engine::AnimatorStateTransition&)> condition;
        std::function<void(Animator&)> set;
        bool taken;
    } cases[] = {
        {"bool true", [](auto& t) { t.When("Flag"); }, [](Animator& a) { a.SetBool("Flag", true); }, true},
        {"bool still false", [](auto& t) { t.When("Flag"); }, [](Animator&) {}, false},
        {"bool false", [](auto& t) { t.WhenNot("Flag"); }, [](Animator&) {}, true},
        {"float above", [](auto& t) { t.WhenGreater("Speed", 0.5f); }, [](Animator& a) { a.SetFloat("Speed", 0.75f); }, true},
        {"float not above", [](auto& t) { t.WhenGreater("Speed", 0.5f); }, [](Animator& a) { a.SetFloat("Speed", 0.5f); }, false},
        {"float below", [](auto& t) { t.WhenLess("Speed", 0.5f); }, [](Animator& a) { a.SetFloat("Speed", 0.25f); }, true},
        {"int equal", [](auto& t) { t.WhenEquals("Count", 3); }, [](Animator& a) { a.SetInteger("Count", 3); }, true},
        {"int not equal", [](auto& t) { t.WhenNotEqual("Count", 3); }, [](Animator& a) { a.SetInteger("Count", 3); }, false},
        {"int above", [](auto& t) { t.WhenGreater("Count", 2); }, [](Animator& a) { a.SetInteger("Count", 3); }, true},
        {"all must hold", [](auto& t) { t.When("Flag").WhenEquals("Count", 1); }, [](Animator& a) { a.SetBool("Flag", true); },
         false},
    };
    for (const auto& k : cases) {
        engine::testing::HeadlessEngine h;
        auto c = std::make_shared<AnimatorController>();
        c->AddBool("Flag");
        c->AddFloat("Speed");
        c->AddInt("Count");
        AnimatorState& from = c->AddState("From");
        k.condition(from.AddTransition(c->AddState("To")));
        auto* a = GameObject::Create("Go")->AddComponent<Animator>(c);
        // Parameters may be set before the first step. The transition has no exit time, so that
        // step already takes it even though its delta is 0.
        k.set(*a);
        h.Step();
        EXPECT_EQ(StateOf(a), k.taken ? "To" : "From") << k.what;
    }
}

TEST(Animator, FromAnyStateTransitionsComeFirstAndDoNotRestartTheirOwnState) {
    std::vector<Fired> fired;
    engine::testing::HeadlessEngine h;
    auto c = std::make_shared<AnimatorController>();
    c->AddTrigger("Show");
    c->AddTrigger("Next");
    AnimatorState& idle = c->AddState("Idle", EventClip(1.f, {NoteEvent(0, "idle")}));
    AnimatorState& busy = c->AddState("Busy");
    c->AddAnyStateTransition(idle).When("Show");
    idle.AddTransition(busy).When("Next");
    // Both Idle and Busy leave on "Next", so it matters that the first transition uses the trigger
    // up.
    busy.AddTransition(busy).When("Next");
    Rig r = MakeRig(c, &fired);
    h.Step();
    r.animator->SetTrigger("Show");  // already there: the state does not restart
    h.Step(1, 0.25);
    EXPECT_EQ(r.animator->GetCurrentAnimatorStateInfo().time, 0.25);
    // A refused transition does not use its trigger, so "Show" remains set and decides the next
    // frame.
    EXPECT_TRUE(r.animator->GetBool("Show"));
    r.animator->SetTrigger("Next");
    // Two transitions happen in this frame. Idle cannot re-enter itself on "Show", so "Next" takes
    // it to Busy. From there the transition from any state applies and leads back, which starts
    // Idle again and fires its event a second time.
    h.Step();
    EXPECT_EQ(StateOf(r.animator), "Idle");  // "Show" still set: from any state, first
    EXPECT_EQ(Names(fired), (Strings{"idle", "idle"}));
}

TEST(Animator, DisablingSendsItBackToTheDefaultStateUnlessKept) {
    for (bool keep : {false, true}) {
        std::vector<Fired> fired;
        engine::testing::HeadlessEngine h;
        auto c = std::make_shared<AnimatorController>();
        c->AddBool("Open");
        AnimatorState& closed = c->AddState("Closed", EventClip(0.5f, {NoteEvent(0, "closed")}));
        closed.AddTransition(c->AddState("Open")).When("Open");
        Rig r = MakeRig(c, &fired);
        // Set before the object is switched off, as that is when the animator would drop its
        // state.
        r.animator->SetKeepAnimatorStateOnDisable(keep);
        h.Step();
        r.animator->SetBool("Open", true);
        h.Step();
        r.go->SetActive(false);
        h.Step();
        r.go->SetActive(true);
        h.Step();
        EXPECT_EQ(StateOf(r.animator), keep ? "Open" : "Closed") << keep;
        // The parameters follow the same rule as the state. If "Open" stayed true after a reset,
        // Closed would be left again in the frame it was entered.
        EXPECT_EQ(r.animator->GetBool("Open"), keep);
        EXPECT_EQ(Names(fired), keep ? (Strings{"closed"}) : (Strings{"closed", "closed"}));
    }
}

TEST(Animator, InstantStatesChainAndACycleIsCutEachFrame) {
    engine::LogCapture log;
    std::vector<Fired> fired;
    engine::testing::HeadlessEngine h;
    auto c = std::make_shared<AnimatorController>();
    // A state of 0 seconds has reached its exit time on entry, so A and B hand over to each other
    // endlessly within one step unless something stops them.
    AnimatorState& a = c->AddState("A", 0.f);
    AnimatorState& b = c->AddState("B", 0.f);
    a.AddTransition(b).AtExitTime();
    b.AddTransition(a).AtExitTime();
    b.AddEvent(NoteEvent(0, "b"));
    MakeRig(c, &fired);
    h.Step(2);
    EXPECT_TRUE(log.Contains("more than 32 transitions in one step"));
    // The limit ends a step after 32 transitions. Starting from A, every other one enters B, so B
    // is visited 16 times, and two frames make 32.
    EXPECT_EQ(fired.size(), 32u);  // 16 visits of B per frame
    // Cutting the cycle ends the step, not the run: both frames complete and the next one begins
    // normally.
    EXPECT_EQ(h.framesRun(), 2);
}

TEST(Animator, MisuseAtRunTimeIsLoggedAndChangesNothing) {
    engine::testing::HeadlessEngine h;
    auto c = std::make_shared<AnimatorController>("Pack");
    c->AddTrigger("Hide");
    c->AddState("Idle");
    auto* a = GameObject::Create("Pack")->AddComponent<Animator>(c);
    auto* bare = GameObject::Create("Bare")->AddComponent<Animator>();
    // Each row makes one bad call and names the text it must log. A hash cannot be turned back
    // into a name, so the row with the id looks for a part of the message that has no name in it.
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* logged;
    } cases[] = {
        {"unknown trigger", [&] { a->SetTrigger("Shwo"); }, "parameter 'Shwo' does not exist in controller 'Pack'"},
        {"unknown trigger id", [&] { a->SetTrigger(Animator::StringToHash("Shwo")); }, "does not exist in controller"},
        {"a trigger set as a bool", [&] { a->SetBool("Hide", true); }, "'Hide' is a trigger, not a bool"},
        {"unknown state", [&] { a->Play("Gone"); }, "no state 'Gone' to play"},
        {"no controller", [&] { bare->SetTrigger("Hide"); }, "'Bare' has no controller"},
    };
    for (const auto& k : cases) {
        // A fresh capture for each row keeps the message of an earlier one from satisfying this
        // check.
        engine::LogCapture log;
        k.act();
        EXPECT_TRUE(log.Contains(k.logged)) << k.what;
    }
    h.Step();
    EXPECT_EQ(StateOf(a), "Idle");
    // The refused SetBool must not have set the trigger by the back door.
    EXPECT_FALSE(a->GetBool("Hide"));
}

TEST(AnimatorController, BuildingMistakesThrow) {
    // Each row makes a single mistake on a controller that already has the trigger T, the float F
    // and the bool B. Names are unique across parameter types, so adding a bool called T is a
    // duplicate too.
    struct Case {
        const char* what;
        std::function<void(AnimatorController&)> build;
    } cases[] = {
        {"unknown parameter", [](AnimatorController& c) { c.AddState("X").AddTransition(c.AddState("Y")).When("Nope"); }},
        {"not on a trigger", [](AnimatorController& c) { c.AddState("X").AddTransition(c.AddState("Y")).WhenNot("T"); }},
        {"equals on a float", [](AnimatorController& c) { c.AddState("X").AddTransition(c.AddState("Y")).WhenEquals("F", 1); }},
        {"greater on a bool", [](AnimatorController& c) { c.AddState("X").AddTransition(c.AddState("Y")).WhenGreater("B", 1); }},
        {"duplicate state",
         [](AnimatorController& c) {
             c.AddState("X");
             c.AddState("X");
         }},
        {"duplicate parameter", [](AnimatorController& c) { c.AddBool("T"); }},
        {"state of another controller",
         [](AnimatorController& c) {
             // A transition may only lead to a state of its own controller. This one would also be
             // left pointing at a state that is gone once `other` leaves scope.
             AnimatorController other;
             c.AddState("X").AddTransition(other.AddState("Y"));
         }},
        {"negative duration", [](AnimatorController& c) { c.AddState("X", -1.f); }},
        {"negative exit time", [](AnimatorController& c) { c.AddState("X").AddTransition(c.AddState("Y")).AtExitTime(-0.5f); }},
        {"unnamed state", [](AnimatorController& c) { c.AddState(""); }},
    };
    for (const auto& k : cases) {
        // A new controller for each row, because a build that throws may leave states behind that
        // would make the next row fail as a duplicate.
        AnimatorController c;
        c.AddTrigger("T");
        c.AddFloat("F");
        c.AddBool("B");
        EXPECT_THROW(k.build(c), std::invalid_argument) << k.what;
    }
}
