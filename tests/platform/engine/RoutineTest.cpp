/*
 * Pins down when routines resume, how they end and what a throw does to them. A test starts
 * routines on a Host, advances the engine with Step and compares journal lines or counters with
 * the exact frame and phase expected. Routine lambdas capture nothing: what they need comes in as
 * parameters, which are copied into the coroutine's own frame, whereas captures would live only as
 * long as the lambda object. Objects passed by pointer must therefore outlive the routine.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "EngineTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using engine::Coroutine;
using engine::GameObject;
using engine::Routine;
using enginetest::Journal;
using enginetest::ScopedHooks;

namespace {

// Gives conditions something to poll and lets a test run code in the Update phase without writing
// a class of its own.
class Host : public engine::Behaviour {
public:
    bool flag = false;
    int value = 0;
    void Update() override {
        // Most tests leave the hook unset, and calling an empty std::function would throw.
        if (onUpdate) onUpdate();
    }
    std::function<void()> onUpdate;
};

Host* MakeHost(const char* name = "Host") { return GameObject::Create(name)->AddComponent<Host>(); }

// Notes the frame and phase of each step.
std::string At(const char* what) {
    // Gives "first@1/0" for a step in frame 1 outside any phase: the phase reads 0 between calls
    // to Step. It needs a current engine.
    return std::string(what) + "@" + std::to_string(engine::Time::frameCount()) + "/" +
           std::to_string(engine::Engine::Current()->currentPhase());
}

// Counts how often the engine asks, which shows both extra and missing tests. The question that
// ends the wait is counted too.
class Gate : public engine::CustomYieldInstruction {
public:
    bool open = false;
    int tests = 0;
    bool keepWaiting() override {
        ++tests;
        return !open;
    }
};

}  // namespace

TEST(Routines, FirstStepRunsInsideStartAndEachWaitResumesInItsPhase) {
    // Declared before the engine and so destroyed after it, which keeps the pointer held by the
    // routines valid.
    Journal j;
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    h.Step();  // frame 1
    auto body = [](Journal* j) -> Routine {
        j->Add(At("first"));
        co_await engine::NextFrame{};
        j->Add(At("next"));
        co_await engine::WaitForEndOfFrame{};
        j->Add(At("end"));
        co_await engine::WaitForEndOfFrame{};  // asked during phase 9: the next frame's
        j->Add(At("end2"));
        co_await engine::WaitForSeconds(0);  // a zero wait still waits for the next frame
        j->Add(At("zero"));
    };
    // Runs the body up to its first wait before returning, so the journal already has a line when
    // no further frame has run.
    Coroutine c = host->StartCoroutine(body(&j));
    EXPECT_EQ(j.lines, (std::vector<std::string>{"first@1/0"}));
    h.Step(4);
    // NextFrame resumes in frame 2, phase 5. The end-of-frame wait asked there is met in phase 9
    // of the same frame, the second one, asked in phase 9, only in frame 3. The zero wait then
    // starts after frame 3's phase 5 and ends in frame 4.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"first@1/0", "next@2/5", "end@2/9", "end2@3/9", "zero@4/5"}));
    EXPECT_FALSE(c.IsRunning());
}

TEST(Routines, WaitsAskedForInUpdateResumeInALaterFrame) {
    Journal j;
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    auto body = [](Journal* j) -> Routine {
        co_await engine::NextFrame{};
        j->Add(At("next"));
    };
    auto zero = [](Journal* j) -> Routine {
        co_await engine::WaitForSeconds(0);
        j->Add(At("zero"));
    };
    host->onUpdate = [&] {
        // Starts both routines once, during the update of frame 2.
        if (engine::Time::frameCount() != 2) return;
        host->StartCoroutine(body(&j));
        host->StartCoroutine(zero(&j));
    };
    h.Step(3);
    // Phase 5 of frame 2 is still to come when Update runs, yet neither routine may resume there.
    // Both go on in frame 3, in the order they were started.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"next@3/5", "zero@3/5"}));
}

TEST(Routines, ConditionsLoseNoFrameAndAreTestedInPhaseFive) {
    Journal j;
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    // Set before the start, so the first condition already holds at its await.
    host->flag = true;
    auto until = [](Journal* j, Host* host) -> Routine {
        co_await engine::WaitUntil([host] { return host->flag; });
        j->Add(At("held"));
        co_await engine::WaitWhile([host] { return host->flag; });
        j->Add(At("released"));
        co_await engine::WaitUntil([host] { return host->value > 0; });
        j->Add(At("value"));
    };
    h.Step();
    host->StartCoroutine(until(&j, host));
    EXPECT_EQ(j.lines.front(), "held@1/0") << "already satisfied: goes on at once";
    host->onUpdate = [host] {
        if (engine::Time::frameCount() == 3) host->flag = false;  // set in frame 3's update
    };
    // Runs frames 2 and 3. Update comes before phase 5, so the change is noticed without losing a
    // frame.
    h.Step(2);
    EXPECT_EQ(j.lines.back(), "released@3/5") << "seen in the same frame's phase 5";
    ScopedHooks hooks;
    // LateUpdate follows phase 5, so a value set here in frame 4 is first seen by the test in
    // frame 5.
    hooks.Add(engine::FramePhase::LateUpdate, [host] {
        if (engine::Time::frameCount() == 4) host->value = 1;  // after phase 5
    });
    h.Step(2);
    EXPECT_EQ(j.lines.back(), "value@5/5");
}

TEST(Routines, TimeWaitsFollowScaledOrRealTime) {
    Journal j;
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    h.Step();
    auto scaled = [](Journal* j) -> Routine {
        co_await engine::WaitForSeconds(1.0);
        j->Add(At("scaled"));
    };
    auto real = [](Journal* j) -> Routine {
        co_await engine::WaitForSecondsRealtime(1.0);
        j->Add(At("real"));
    };
    engine::Time::SetTimeScale(0.5);
    host->StartCoroutine(scaled(&j));
    host->StartCoroutine(real(&j));
    h.Step(10, 0.1);  // frames 2..11; game time advances 0.05 per frame
    // Ten frames of 0.1 make 1.0 of real time but 0.5 of game time, so one wait is over and the
    // other half done.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"real@11/5"}));
    h.Step(10, 0.1);
    // The scaled wait needs 1.0 / 0.05 = 20 frames, counted from frame 2, which makes frame 21.
    EXPECT_EQ(j.lines.back(), "scaled@21/5");
}

TEST(Routines, NestedRoutinesResumeTheirParentAndPassFailuresUp) {
    Journal j;
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    h.Step();
    // Lambdas could not name each other so simply: a local struct lets Parent call Child directly.
    struct Body {
        static Routine Child(Journal* j, bool fail) {
            j->Add(At("child"));
            co_await engine::NextFrame{};
            if (fail) throw std::runtime_error("child failed");
            j->Add(At("child done"));
        }
        static Routine Parent(Journal* j) {
            co_await Child(j, false);
            j->Add(At("parent"));
            try {
                // The child's exception comes out of this await as if the child were an ordinary
                // call.
                co_await Child(j, true);
            } catch (const std::runtime_error& e) {
                j->Add(std::string("caught ") + e.what());
            }
        }
    };
    Coroutine c = host->StartCoroutine(Body::Parent(&j));
    h.Step(2);
    // Awaiting a child runs its first step at once, and its end resumes the parent in the same
    // phase. So frame 2 holds the first child's end, the parent's line and the second child's
    // start. The throw follows in frame 3.
    EXPECT_EQ(j.lines,
              (std::vector<std::string>{"child@1/0", "child done@2/5", "parent@2/5", "child@2/5", "caught child failed"}));
    EXPECT_FALSE(c.IsRunning());
}

TEST(Routines, CustomWaitsAreTestedOncePerFrame) {
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    h.Step();
    Gate gate;
    int after = 0;
    auto body = [](Gate* gate, int* after) -> Routine {
        // Awaits the caller's gate itself, not a copy, so the test can open it and read its
        // counter during the wait. The gate must live until the wait ends.
        co_await *gate;
        ++*after;
    };
    host->StartCoroutine(body(&gate, &after));
    EXPECT_EQ(gate.tests, 1) << "asked once at the await";
    h.Step(3);
    // One question at the await plus one in each of three frames.
    EXPECT_EQ(gate.tests, 4);
    gate.open = true;
    h.Step();
    EXPECT_EQ(after, 1);
    Gate open;
    open.open = true;
    host->StartCoroutine(body(&open, &after));
    EXPECT_EQ(after, 2) << "a wait that is over does not suspend";
}

TEST(Routines, StoppingEndsARoutineForGoodAndRunsItsEndHookOnce) {
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    h.Step();
    int steps = 0;
    int ends = 0;
    Coroutine self;
    // The routine needs its own handle, which exists only once StartCoroutine has returned. It is
    // therefore passed by address and first used in the third step, when it has been assigned.
    auto loop = [](int* steps, Coroutine* self) -> Routine {
        for (;;) {
            ++*steps;
            if (*steps == 3) self->Stop();  // from inside: ends at this wait
            co_await engine::NextFrame{};
        }
    };
    self = host->StartCoroutine(loop(&steps, &self), [&ends] { ++ends; });
    h.Step(5);
    // Step 1 runs in the start, steps 2 and 3 in the next two frames. Stop does not cut the
    // running step short: the routine goes no further than its next wait.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(self.IsRunning());
    // Stopping an ended routine must not run its end hook again, so the count reaches 2 through
    // the new hook alone.
    self.Stop();
    self.OnEnd([&ends] { ++ends; });  // after the end: at once
    EXPECT_EQ(ends, 2);

    // The counter goes on from 3, so this run never meets the condition for stopping itself and
    // has to be stopped from outside.
    Coroutine outside = host->StartCoroutine(loop(&steps, &self));
    host->StopCoroutine(outside);
    h.Step(2);
    EXPECT_EQ(steps, 4) << "only the first step of the new run";
    Coroutine again = host->StartCoroutine(loop(&steps, &self));
    EXPECT_FALSE(outside.IsRunning()) << "a restart never revives the old run";
    EXPECT_TRUE(again.IsRunning());
}

TEST(Routines, AConditionThatStopsItsOwnRoutineIsSafe) {
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    h.Step();
    Coroutine c;
    bool after = false;
    auto body = [](Coroutine* c, bool* after) -> Routine {
        int tests = 0;
        co_await engine::WaitUntil([c, &tests] {
            // The first test runs inside StartCoroutine, while c is still unassigned, so the stop
            // waits for the second one. Both the counter and the running condition belong to the
            // routine being stopped, so its memory has to last until this call returns.
            if (++tests == 2) c->Stop();  // while its frame is being tested
            return false;
        });
        *after = true;
    };
    c = host->StartCoroutine(body(&c, &after));
    h.Step(3);
    EXPECT_FALSE(c.IsRunning());
    EXPECT_FALSE(after);
}

TEST(Routines, RoutinesEndWithTheirHostAndNeverTouchItAfterwards) {
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    Host* other = MakeHost("Other");
    h.Step();
    int ends = 0;
    auto touch = [](Host* self) -> Routine {
        for (;;) {
            // The value counts up from 0, so the condition stays false and the routine waits for
            // good while writing to its host at each test.
            co_await engine::WaitUntil([self] { return self->value++ < 0; });  // reads the host every frame
        }
    };
    Coroutine c = host->StartCoroutine(touch(host), [&ends] { ++ends; });
    Coroutine d = other->StartCoroutine(touch(other), [&ends] { ++ends; });
    h.Step();
    // Destroy only marks the object. It goes at the end of the next frame, so the end hook has not
    // run yet.
    engine::Destroy(host->gameObject());
    h.Step();  // destroyed in phase 10: the routine is tested once more in phase 5 of this frame
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(ends, 1);
    h.Step(3);  // the host's memory is gone now; ASan would catch any touch
    // Here the routine ends inside the call, with no frame in between, as the checks right after
    // it show.
    engine::DestroyImmediate(other->gameObject());
    EXPECT_FALSE(d.IsRunning());
    EXPECT_EQ(ends, 2);
    h.Step(2);
}

TEST(Routines, AThrowEndsOnlyItsRoutine) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    Host* host = MakeHost();
    h.Step();
    int good = 0;
    auto bad = []() -> Routine {
        co_await engine::NextFrame{};
        throw std::logic_error("broken step");
    };
    auto badCondition = []() -> Routine {
        co_await engine::WaitUntil([]() -> bool { throw std::runtime_error("broken test"); });
    };
    auto fine = [](int* n) -> Routine {
        for (;;) {
            ++*n;
            co_await engine::NextFrame{};
        }
    };
    Coroutine b = host->StartCoroutine(bad());
    Coroutine f = host->StartCoroutine(fine(&good));
    Coroutine bc = host->StartCoroutine(badCondition());
    // The exception is logged and does not reach the caller of StartCoroutine.
    EXPECT_FALSE(bc.IsRunning()) << "a throw at the first await ends it inside the start";
    h.Step(3);
    EXPECT_FALSE(b.IsRunning());
    EXPECT_TRUE(f.IsRunning());
    // One step at the start and one in each of three frames: the failure beside it costs this
    // routine nothing.
    EXPECT_EQ(good, 4);
    EXPECT_EQ(log.Count("[Host] exception in routine: broken step"), 1);
    EXPECT_EQ(log.Count("[Host] exception in routine: broken test"), 1);

    // A condition that throws on a later test throws at the await, where it can be caught.
    std::string caught;
    auto guarded = [](std::string* caught) -> Routine {
        int tests = 0;
        try {
            co_await engine::WaitUntil([&tests]() -> bool {
                // The first test passes quietly at the await, so this throw happens while the
                // engine polls, when the routine is not running. It has to be carried back into
                // the routine to be caught there.
                if (++tests == 2) throw std::runtime_error("late failure");
                return false;
            });
        } catch (const std::runtime_error& e) {
            *caught = e.what();
        }
    };
    Coroutine g = host->StartCoroutine(guarded(&caught));
    h.Step();
    EXPECT_EQ(caught, "late failure");
    EXPECT_FALSE(g.IsRunning());
}

TEST(Routines, ManyWaitingRoutinesAreEachTestedOncePerFrame) {
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    h.Step();
    long tests = 0;
    auto wait = [](long* tests) -> Routine {
        co_await engine::WaitUntil([tests] {
            ++*tests;
            return false;
        });
    };
    // An hour is far beyond the few frames run here, so these routines stay asleep and must add
    // nothing to the test count.
    auto sleep = []() -> Routine { co_await engine::WaitForSeconds(3600); };
    for (int i = 0; i < 5000; ++i) {
        host->StartCoroutine(wait(&tests));
        host->StartCoroutine(sleep());
    }
    EXPECT_EQ(tests, 5000);
    h.Step(4);
    EXPECT_EQ(tests, 5000 + 4 * 5000);
    // Sleeping routines count as running too: 5000 of each kind.
    EXPECT_EQ(host->RunningCoroutineCount(), 10000);
    host->StopAllCoroutines();
    EXPECT_EQ(host->RunningCoroutineCount(), 0);
    h.Step();
    EXPECT_EQ(tests, 5000 + 4 * 5000) << "stopped routines are not tested again";
}

// The engine keeps the conditions; one routine's test may end or start others in the same pass.
TEST(Routines, ConditionsKeepTheirOrderAndGoWithTheirRoutineWhenOthersEndOrStartDuringTests) {
    engine::testing::HeadlessEngine h;
    Host* host = MakeHost();
    h.Step();
    // The condition is moved from the coroutine's parameter into the wait, so no second copy is
    // left to disturb the use count below.
    auto waiter = [](std::function<bool()> condition) -> Routine { co_await engine::WaitUntil(std::move(condition)); };
    std::vector<int> order;
    // Captured by reference in the conditions, so the test can swap the action between frames
    // while the routines wait.
    std::function<void(int)> during = [](int) {};
    // Each living condition holds a copy, so the use count is the number of conditions plus this
    // one: 5 + 1 = 6 at first.
    auto held = std::make_shared<int>(0);
    auto condition = [&](int k) {
        return [k, &order, &during, held] {
            order.push_back(k);
            during(k);
            return false;
        };
    };
    std::vector<Coroutine> c;
    for (int k = 0; k < 5; ++k) c.push_back(host->StartCoroutine(waiter(condition(k))));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(held.use_count(), 6);

    // Routine 2's test ends one routine already tested and one still to come, and starts one.
    during = [&](int k) {
        if (k != 2) return;
        c[0].Stop();
        c[4].Stop();
        // Condition 5 is tested inside this call, so 5 enters the list between 2 and 3. This adds
        // to a list the engine is walking at that moment.
        c.push_back(host->StartCoroutine(waiter(condition(5))));
    };
    order.clear();
    h.Step();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 5, 3})) << "5 is tested as it starts, 4 no more";
    // Two conditions went and one came: 1, 2, 3 and 5 remain, plus the test's own pointer.
    EXPECT_EQ(held.use_count(), 5) << "an ended routine's condition goes with it";

    during = [](int) {};
    order.clear();
    h.Step();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5})) << "a wait that began during the pass joins at the end";
    host->StopAllCoroutines();
    EXPECT_EQ(held.use_count(), 1);
    order.clear();
    h.Step();
    EXPECT_TRUE(order.empty());
}

TEST(Routines, RepeatedCallsStartAtOnceAndFollowTheirInterval) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    Host* host = MakeHost();
    h.Step();
    std::vector<int> frames;
    Coroutine repeat = host->InvokeRepeating(
        [&frames] {
            frames.push_back(engine::Time::frameCount());
            // The frame is recorded before the throw, so the failing second call still shows up in
            // the list, as frame 4.
            if (frames.size() == 2) throw std::runtime_error("one bad call");
        },
        0, 0.3);
    EXPECT_EQ(frames, (std::vector<int>{1})) << "the first call inside InvokeRepeating";
    h.Step(9, 0.1);  // frames 2..10
    // An interval of 0.3 at 0.1 per frame means every third frame, counted from the first call in
    // frame 1.
    EXPECT_EQ(frames, (std::vector<int>{1, 4, 7, 10})) << "a throw does not end the repetition";
    EXPECT_EQ(log.Count("exception in a repeated call: one bad call"), 1);
    repeat.Stop();
    int once = 0;
    host->Invoke([&once] { ++once; }, 0.2);
    // Five frames cover the 0.2 delay more than twice, so a call that repeated would be counted
    // again. The stopped repetition adds no frame either.
    h.Step(5, 0.1);
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(once, 1);
}
