// Stopwatches, condition watchers, the timer facade and the main-thread queue, frame by frame.

#include <latch>
#include <stdexcept>
#include <thread>

#include "frame/KLTimer.h"
#include "frame/MoxelMainThread.h"
#include "hub/HubTestSupport.h"
#include "hub/KLAppLifecycleManager.h"
#include "platform/engine/Time.h"

namespace {

using hub_test::HubFixture;
using kl::KLTimer;

// Time moves only when a test steps the engine, so everything a timer does happens inside a Frames
// or RunUntil call.
class Timers : public HubFixture {
protected:
    // Frame 1 runs at time 0; every later one a quarter second after the one before (exact in
    // binary, so countdowns end on predictable frames).
    void Frames(int n) { h().Step(n, 0.25); }
    // Counts the coroutines on the shared routine manager; 0 at the end of a test shows that no
    // wait was left behind.
    int Routines() { return kl::KLApp::RoutineManager()->RunningCoroutineCount(); }
};

TEST_F(Timers, DelayWithRepetitionsRunsEachCountdownFromTheFullTotal) {
    std::vector<int> frames;
    auto watch = KLTimer::RunWithDelay(
        1.f, [&] { frames.push_back(engine::Time::frameCount()); }, 3);
    EXPECT_TRUE(watch->IsActive());
    Frames(40);
    // The first countdown subtracts from the starting frame on; each later one starts afresh.
    ASSERT_EQ(frames.size(), 3u);
    // A 1 s countdown takes four frames of 0.25 s. Only the gaps are compared, since the starting
    // frame makes the first countdown a special case.
    EXPECT_EQ(frames[1] - frames[0], 4);
    EXPECT_EQ(frames[2] - frames[1], 4);
    EXPECT_FALSE(watch->IsActive());
    EXPECT_EQ(watch->CurrentRepetition(), 3);
}

TEST_F(Timers, ZeroRepetitionsNeverRun) {
    int runs = 0;
    // The delay is zero as well, so only the repetition count can hold the action back.
    auto watch = KLTimer::RunWithDelay(
        0.f, [&] { ++runs; }, 0);
    // Still active right after the call: the zero count takes effect only once a frame runs.
    EXPECT_TRUE(watch->IsActive());
    Frames(1);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(watch->IsActive());
}

TEST_F(Timers, RunAsyncRunsAtTheEndOfThisFrameNotInsideTheCall) {
    int runs = 0;
    // Gets the engine past its first frame, so the next step is an ordinary one.
    Frames(1);
    KLTimer::RunAsync([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    Frames(1);
    EXPECT_EQ(runs, 1);
}

TEST_F(Timers, ZeroSecondRepeatingTimerRunsOncePerFrame) {
    int runs = 0;
    // A count of -1 repeats without limit. Even with no delay the timer has to wait for a frame
    // between runs, or its loop would never give control back.
    auto watch = KLTimer::RunWithDelay(
        0.f, [&] { ++runs; }, -1);
    Frames(5);
    EXPECT_EQ(runs, 5);
    // With a total of 0 the ratio would be 0 / 0; a full 1 is reported instead.
    EXPECT_FLOAT_EQ(watch->Progression(), 1.f);
    watch->Stop();
    Frames(2);
    EXPECT_EQ(runs, 5);
}

TEST_F(Timers, PauseFreezesTheRemainingTimeAndResumeContinues) {
    int runs = 0;
    auto watch = KLTimer::RunWithDelay(
        1.f, [&] { ++runs; }, 1);
    // Too few frames to finish the 1 s countdown, because the first has no delta.
    Frames(4);
    watch->Pause();
    float frozen = watch->RemainingTime();
    // These frames last 7.5 s, far longer than the delay, so a pause that let time through would
    // show up as a run.
    Frames(30);
    EXPECT_FLOAT_EQ(watch->RemainingTime(), frozen);
    EXPECT_EQ(runs, 0);
    // Pausing keeps the progress made so far.
    EXPECT_GT(watch->Progression(), 0.f);
    watch->Resume();
    Frames(30);
    EXPECT_EQ(runs, 1);
}

TEST_F(Timers, AThrowingActionEndsTheRunAndTheTimerCanStartAgain) {
    int runs = 0;
    // CreateTimer hands back an idle timer that repeats once started. A single run after five
    // frames of 0.25 s therefore shows that the exception ended the run, not just one repetition.
    auto timer = KLTimer::Instance().CreateTimer(0.2f, [&] {
        ++runs;
        throw std::runtime_error("save failed");
    });
    timer->Start();
    Frames(5);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(timer->IsActive());
    // The exception is logged and does not escape from the frame step.
    EXPECT_TRUE(log_.Contains("save failed"));
    // Would be refused if the failed run had left the timer marked as running.
    timer->Start();
    EXPECT_TRUE(timer->IsActive());
    Frames(5);
    EXPECT_EQ(runs, 2);
}

TEST_F(Timers, FactoryTimerRepeatsUntilStoppedAndResetsOnlyWhileRunning) {
    int runs = 0;
    auto timer = KLTimer::Instance().CreateTimer(0.5f, [&] { ++runs; });
    // The factory returns an interface; the cast proves that a KLStopWatch is behind it.
    auto* watch = dynamic_cast<kl::KLStopWatch*>(timer.get());
    ASSERT_NE(watch, nullptr);
    timer->Reset();  // not started: nothing
    EXPECT_FALSE(timer->IsActive());
    Frames(10);
    EXPECT_EQ(runs, 0);
    timer->Start();
    // The first countdown also takes the delta of its starting frame; then one run every 0.5 s.
    Frames(21);
    // A countdown of 0.5 s takes two frames, so 21 frames hold ten runs with one frame over.
    EXPECT_EQ(runs, 10);
    timer->Start();  // already running: refused
    EXPECT_TRUE(log_.Contains("[KLStopWatch] Cant start an already running stopwatch!"));
    timer->Stop();
    // Long enough for five more runs if Stop had not taken hold.
    Frames(10);
    EXPECT_EQ(runs, 10);
    EXPECT_FALSE(timer->IsActive());
}

TEST_F(Timers, AnActionMayStopAndRestartItsOwnTimer) {
    // Declared first because the action needs the timer that RunWithDelay has yet to return. The
    // capture is by reference, so the action does not own the watch and no ownership cycle arises.
    std::shared_ptr<kl::KLStopWatch> watch;
    int runs = 0;
    watch = KLTimer::RunWithDelay(
        0.5f,
        [&] {
            ++runs;
            // Both calls come from inside the old run. Once the action returns, that run must not
            // continue its own repetitions or overwrite the state of the new one.
            watch->Stop();
            watch->Start();
        },
        -1);
    ASSERT_TRUE(h().RunUntil([&] { return runs == 1; }, 10, 0.25));
    // The new run starts from the full total, untouched by the old one.
    EXPECT_FLOAT_EQ(watch->RemainingTime(), 0.5f);
    EXPECT_TRUE(watch->IsActive());
    // These 0.75 s hold one further countdown of 0.5 s, but not two.
    Frames(3);
    EXPECT_EQ(runs, 2);
    // Each run restarts the timer, so it is stopped before the locals that the action refers to go
    // out of scope.
    watch->Stop();
}

TEST_F(Timers, MisuseIsLoggedAndIgnored) {
    // An idle watch has no coroutine yet, which is what the next three calls complain about.
    auto watch = kl::KLStopWatch::CreateIdle(kl::KLApp::RoutineManager(), 1.f, [] {});
    watch->Stop();
    watch->Pause();
    watch->Resume();
    // A missing condition or action still yields a watcher object, merely an inactive one, so
    // callers can use the result without a null check.
    auto noCondition = KLTimer::RunWhenCondition(nullptr, [] {});
    auto noAction = KLTimer::RunWhenCondition([] { return true; }, nullptr);
    noCondition->Stop();
    const char* expected[] = {"[KLStopWatch] Cant stop a null coroutine!",
                              "[KLStopWatch] Cant pause a null coroutine!",
                              "[KLStopWatch] Cant resume a null coroutine!",
                              "[KLConditionWatcher] Cant wait a null condition...",
                              "[KLConditionWatcher] Cant wait to call a null callback...",
                              "[KLConditionWatcher] Cant stop a null coroutine!"};
    for (const char* line : expected) EXPECT_TRUE(log_.Contains(line)) << line;
    EXPECT_FALSE(noCondition->IsActive());
    EXPECT_FALSE(noAction->IsActive());
}

TEST_F(Timers, ATrueConditionRunsAtTheEndOfTheFrameNotAtOnce) {
    Frames(1);
    int runs = 0;
    // Even a condition that already holds waits for the frame, so the caller has the watcher in
    // hand before the action runs.
    auto watcher = KLTimer::RunWhenCondition([] { return true; }, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(watcher->IsActive());
    Frames(1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(watcher->IsActive());
}

TEST_F(Timers, AConditionRunsItsActionOnceAfterItHolds) {
    bool ready = false;
    int runs = 0;
    auto watcher = KLTimer::RunWhenCondition([&] { return ready; }, [&] { ++runs; });
    Frames(5);
    EXPECT_EQ(runs, 0);
    // Paused before the flag turns true: the frames that follow show that a paused watcher does
    // not act on its condition.
    watcher->Pause();
    ready = true;
    Frames(3);
    EXPECT_EQ(runs, 0);
    watcher->Resume();
    Frames(3);
    // The condition stays true for all three frames, yet the action runs a single time.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(watcher->IsActive());
}

TEST_F(Timers, AThrowingConditionEndsTheWatcher) {
    int calls = 0;
    auto watcher = KLTimer::RunWhenCondition(
        [&]() -> bool {
            // Fails on the third check, so the watcher has already waited normally through two.
            if (++calls == 3) throw std::runtime_error("flag unreadable");
            return false;
        },
        [] {});
    Frames(6);
    EXPECT_FALSE(watcher->IsActive());
    EXPECT_TRUE(log_.Contains("flag unreadable"));
    // The coroutine is gone as well, not just marked inactive.
    EXPECT_EQ(Routines(), 0);
}

TEST_F(Timers, TimeoutRunsTheActionInTheFrameAfterItFired) {
    int actionFrame = 0;
    // The condition never holds, so only the timeout can lead to the action.
    KLTimer::RunWhenConditionOrTimeout([] { return false; }, [&] { actionFrame = engine::Time::frameCount(); }, 1.f);
    Frames(30);
    // Frame 1 has no delta, so the 1 s stopwatch fires at the end of frame 6; the watcher sees
    // its flag in frame 7.
    EXPECT_EQ(actionFrame, 7);
    EXPECT_EQ(Routines(), 0);
}

TEST_F(Timers, AConditionThatHoldsFirstStopsTheTimeout) {
    bool ready = false;
    int runs = 0;
    KLTimer::RunWhenConditionOrTimeout([&] { return ready; }, [&] { ++runs; }, 10.f);
    Frames(3);
    // One coroutine waits for the condition and one runs the timeout stopwatch.
    EXPECT_EQ(Routines(), 2);
    ready = true;
    Frames(2);
    EXPECT_EQ(runs, 1);
    // The 10 s timeout is far from due after five frames, so a count of 0 means the watcher
    // stopped it.
    EXPECT_EQ(Routines(), 0);
}

TEST_F(Timers, WaitsEndWhenTheirHostGoesAway) {
    // A host of its own, so that destroying it does not touch the shared routine manager.
    auto* host = engine::GameObject::Create("Host")->AddComponent<engine::Behaviour>();
    int runs = 0;
    auto watch = kl::KLStopWatch::Create(
        host, 1.f, [&] { ++runs; }, -1);
    EXPECT_TRUE(watch->IsActive());
    engine::Destroy(host->gameObject());
    Frames(20);
    // Nobody called Stop; the watch has to notice by itself that its coroutine ended with the
    // host.
    EXPECT_FALSE(watch->IsActive());
    EXPECT_EQ(runs, 0);
}

TEST_F(Timers, ProgressionOfAZeroTotalIsOne) {
    auto zero = kl::KLStopWatch::CreateIdle(kl::KLApp::RoutineManager(), 0.f, [] {});
    auto negative = kl::KLStopWatch::CreateIdle(kl::KLApp::RoutineManager(), -2.f, [] {});
    EXPECT_FLOAT_EQ(zero->Progression(), 1.f);
    // A negative total also counts as complete, where a plain division could give a negative or
    // reversed value.
    EXPECT_FLOAT_EQ(negative->Progression(), 1.f);
}

class MainThreadQueue : public HubFixture {};

TEST_F(MainThreadQueue, AFailingActionDoesNotHoldBackTheOthers) {
    // Makes sure that an instance exists to run the queue in each frame.
    kl::MoxelMainThread::Instance();
    std::vector<int> ran;
    kl::MoxelMainThread::QueueEvent([&] { ran.push_back(1); });
    kl::MoxelMainThread::QueueEvent([] { throw std::runtime_error("boom"); });
    kl::MoxelMainThread::QueueEvent([&] {
        ran.push_back(3);
        // Queued while the queue is being worked off, so it waits for the next frame. An action
        // that queues itself again therefore cannot trap the frame in an endless loop.
        kl::MoxelMainThread::QueueEvent([&] { ran.push_back(4); });
    });
    h().Step();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_TRUE(log_.Contains("boom"));
    h().Step();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST_F(MainThreadQueue, ActionsQueuedWhileNoInstanceLivesWaitForTheNextOne) {
    auto* first = kl::MoxelMainThread::Instance();
    // Destroyed at once, so no instance is left when the next action is queued.
    engine::DestroyImmediate(first->gameObject());
    int runs = 0;
    kl::MoxelMainThread::QueueEvent([&] { ++runs; });
    h().Step(3);
    // The action is neither run nor lost: the queue does not depend on a living instance.
    EXPECT_EQ(runs, 0);
    kl::MoxelMainThread::Instance();
    h().Step();
    EXPECT_EQ(runs, 1);
}

class MainThreadQueueThreads : public HubFixture {};

TEST_F(MainThreadQueueThreads, ActionsFromAWorkerRunInQueueOrderInTheNextFrame) {
    kl::MoxelMainThread::Instance();
    std::vector<std::thread::id> threads;
    std::vector<int> order;
    // The worker only queues. The actions themselves write to the vectors later, on the thread
    // that steps the engine, so the vectors need no lock.
    std::thread worker([&] {
        kl::MoxelMainThread::QueueEvent([&] {
            order.push_back(1);
            threads.push_back(std::this_thread::get_id());
        });
        kl::MoxelMainThread::QueueEvent([&] {
            order.push_back(2);
            threads.push_back(std::this_thread::get_id());
        });
    });
    // Joined before the step, so both actions are certain to be in the queue when the frame runs.
    worker.join();
    EXPECT_TRUE(order.empty());
    h().Step();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Stops the test here if an action is missing, since the next line indexes the vector.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
}

}  // namespace
