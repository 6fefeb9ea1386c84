/*
 * Runs coroutine tasks on a headless engine whose frames the tests advance with Step, which makes
 * the frame and phase of each resume predictable. A task runs inside the call up to its first
 * unfinished wait. Completing what it waits for does not resume it on the spot; a later Step does,
 * on the main thread, even if a worker completed it. On that path the tests follow results,
 * failures, cancellation, frame-time delays and WhenAll, and finally what happens to failures
 * nobody looks at and to tasks still waiting when the engine goes.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "platform/async/Task.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using async::Task;
using async::TaskCompletionSource;

namespace {

class HttpLikeError : public std::runtime_error {
public:
    HttpLikeError(int status) : std::runtime_error("status " + std::to_string(status)), status(status) {}
    int status;
};

// Gives frame, slash, phase number: "3/4" is phase 4 of frame 3. Needs a current engine, as the
// pointer is used unchecked.
std::string Where() {
    return std::to_string(engine::Time::frameCount()) + "/" + std::to_string(engine::Engine::Current()->currentPhase());
}

// The coroutine frame keeps its own copy of the task and of the log pointer; the log itself must
// live until the last resume.
Task<int> Twice(Task<int> source, std::vector<std::string>* log) {
    log->push_back("before@" + Where());
    int v = co_await source;
    log->push_back("after@" + Where());
    co_return v * 2;
}

Task<void> Fails() {
    // Puts the throw after a suspension, so the failure arises during a Step and not inside the
    // call.
    co_await engine::NextFrame{};
    throw HttpLikeError(503);
}

class Host : public engine::Behaviour {};

}  // namespace

TEST(Tasks, StartEagerlyAndResumeOnTheMainQueue) {
    engine::testing::HeadlessEngine h;
    h.Step();
    std::vector<std::string> log;
    TaskCompletionSource<int> source;
    Task<int> t = Twice(source.task(), &log);
    EXPECT_EQ(log, (std::vector<std::string>{"before@1/0"})) << "ran inside the call up to its first wait";
    EXPECT_FALSE(t.IsCompleted());
    // Moves on to frame 2. The result is set between frames 2 and 3, so the resume is logged in
    // frame 3, and 21 * 2 gives 42.
    h.Step();
    source.SetResult(21);
    EXPECT_EQ(log.size(), 1u) << "never resumed inside SetResult";
    h.Step();
    EXPECT_EQ(log.back(), "after@3/4");
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    EXPECT_EQ(t.Result(), 42);

    // An awaited task that has already finished does not suspend.
    std::vector<std::string> quick;
    Task<int> done = Twice(Task<int>::FromResult(5), &quick);
    // There is no Step before this: the wait on a finished task went straight on, so 5 * 2 is
    // ready when the call returns.
    EXPECT_EQ(done.Result(), 10);
    EXPECT_EQ(quick.size(), 2u);
}

TEST(Tasks, FailuresKeepTheirTypeThroughAwaits) {
    engine::testing::HeadlessEngine h;
    h.Step();
    int status = 0;
    // Takes a pointer parameter instead of a capture. Parameters are copied into the coroutine
    // frame, while captures stay in the lambda object and are lost if it dies before the coroutine
    // ends.
    auto caller = [](int* status) -> Task<void> {
        try {
            co_await Fails();
        } catch (const HttpLikeError& e) {
            *status = e.status;
        }
    };
    Task<void> t = caller(&status);
    // Leaves frames for two things in turn: Fails gets past its own wait and throws, then the
    // caller waiting for it is resumed with that failure.
    h.Step(3);
    EXPECT_TRUE(t.IsCompletedSuccessfully());
    EXPECT_EQ(status, 503);

    Task<void> failed = Fails();
    h.Step(2);
    ASSERT_TRUE(failed.IsFaulted());
    // The original exception comes out, not an aggregate around it.
    EXPECT_THROW(failed.Result(), HttpLikeError);
    EXPECT_THROW(std::rethrow_exception(failed.Exception()), std::runtime_error);
}

TEST(Tasks, CancellationEndsDelaysAndTasks) {
    engine::testing::HeadlessEngine h;
    h.Step();
    async::CancellationTokenSource cts;
    bool canceledSeen = false;
    auto waiter = [](async::CancellationToken token, bool* seen) -> Task<int> {
        try {
            co_await async::Delay(10'000, token);
        } catch (const async::OperationCanceledException&) {
            *seen = true;
            // Letting the exception leave the body is what makes the task cancelled. If it were
            // swallowed, the coroutine would reach co_return and complete with 1.
            throw;
        }
        co_return 1;
    };
    Task<int> t = waiter(cts.Token(), &canceledSeen);
    h.Step(3);
    // Only ends the delay; the waiting coroutine sees the exception when the next Step resumes it.
    cts.Cancel();
    h.Step();
    EXPECT_TRUE(canceledSeen);
    EXPECT_TRUE(t.IsCanceled());
    EXPECT_THROW(t.Result(), async::TaskCanceledException);
    EXPECT_TRUE(async::Delay(100, cts.Token()).IsCanceled()) << "an already cancelled token";
    EXPECT_THROW(cts.Token().ThrowIfCancellationRequested(), async::OperationCanceledException);
}

TEST(Tasks, DelaysRunOnTheFrameClock) {
    engine::testing::HeadlessEngine h;
    h.Step();
    std::vector<std::string> log;
    auto body = [](std::vector<std::string>* log) -> Task<void> {
        co_await async::Delay(250);
        log->push_back("250@" + Where());
        co_await async::Delay(0);  // finished at once
        log->push_back("0@" + Where());
    };
    Task<void> t = body(&log);
    h.Step(2, 0.1);  // frames 2, 3: 0.2 s
    EXPECT_TRUE(log.empty());
    h.Step(1, 0.1);  // frame 4: 0.3 s
    // Both entries carry the same frame and phase because a delay of 0 does not suspend. The 250
    // ms delay is still waiting at 0.2 s and ends in the first frame past it, at 0.3 s.
    EXPECT_EQ(log, (std::vector<std::string>{"250@4/4", "0@4/4"}));
    h.clock().AdvanceWall(std::chrono::hours(5));  // wall time does not move frame time
    // Starts from the current frame time: 0.05 s is too short for 100 ms, and the second 0.05 s
    // completes it.
    Task<void> d = async::Delay(100);
    h.Step(1, 0.05);
    EXPECT_FALSE(d.IsCompleted());
    h.Step(1, 0.05);
    EXPECT_TRUE(d.IsCompleted());
}

TEST(Tasks, WhenAllWaitsForEveryTaskAndReportsTheFirstFailure) {
    engine::testing::HeadlessEngine h;
    h.Step();
    TaskCompletionSource<int> a, b;
    // b finishes first, but the results keep list order, so the vector is 1, 2.
    Task<std::vector<int>> all = async::WhenAll(std::vector<Task<int>>{a.task(), b.task()});
    b.SetResult(2);
    h.Step();
    EXPECT_FALSE(all.IsCompleted());
    a.SetResult(1);
    h.Step(2);
    ASSERT_TRUE(all.IsCompletedSuccessfully());
    EXPECT_EQ(all.Result(), (std::vector<int>{1, 2}));

    engine::LogCapture log;
    TaskCompletionSource<void> x, y;
    // y fails before x, and the delay is still running at that point. The result waits for all
    // three and then reports the failure of x, which stands earlier in the list.
    Task<void> mixed = async::WhenAll(x.task(), async::Delay(50), y.task());
    y.SetException(std::make_exception_ptr(HttpLikeError(404)));
    x.SetException(std::make_exception_ptr(std::invalid_argument("first")));
    h.Step(6);
    ASSERT_TRUE(mixed.IsFaulted());
    EXPECT_THROW(mixed.Result(), std::invalid_argument) << "first in list order";
    EXPECT_FALSE(log.Contains("unobserved")) << "WhenAll observed every failure";
}

TEST(Tasks, RoutineStyleWaitsInsideATask) {
    engine::testing::HeadlessEngine h;
    h.Step();
    bool ready = false;
    std::vector<std::string> log;
    auto body = [](bool* ready, std::vector<std::string>* log) -> Task<void> {
        // The inner lambda copies the pointer, so each test reads the current value of the flag in
        // the test body.
        co_await engine::WaitUntil([ready] { return *ready; });
        log->push_back("until@" + Where());
        co_await engine::WaitForEndOfFrame{};
        log->push_back("end@" + Where());
    };
    Task<void> t = body(&ready, &log);
    h.Step();
    ready = true;
    h.Step();
    // Both waits end in frame 3, the first frame with the flag set: the condition in phase 5, the
    // end-of-frame wait later, in phase 9.
    EXPECT_EQ(log, (std::vector<std::string>{"until@3/5", "end@3/9"}));
    EXPECT_TRUE(t.IsCompletedSuccessfully());

    // A wait that throws later fails the task instead of leaving it waiting for ever.
    int tests = 0;
    auto failing = [](int* tests) -> Task<void> {
        co_await engine::WaitUntil([tests]() -> bool {
            // False twice, then a throw on the third test, when the task is already suspended. The
            // exception comes out of the engine's check and has to find its way back into the
            // task.
            if (++*tests == 3) throw HttpLikeError(500);
            return false;
        });
    };
    Task<void> f = failing(&tests);
    h.Step(3);
    ASSERT_TRUE(f.IsFaulted());
    EXPECT_THROW(f.Result(), HttpLikeError);

    // A routine can await a task too.
    auto* host = engine::GameObject::Create("H")->AddComponent<Host>();
    TaskCompletionSource<int> source;
    int got = 0;
    auto routine = [](Task<int> t, int* got) -> engine::Routine { *got = co_await t; };
    // The routine starts before the task has a result, so it really waits; the Step after
    // SetResult resumes it with 7.
    host->StartCoroutine(routine(source.task(), &got));
    source.SetResult(7);
    h.Step();
    EXPECT_EQ(got, 7);
}

TEST(Tasks, AnUnobservedFailureIsLoggedOnce) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    h.Step();
    // The returned handle is destroyed at once, but the coroutine goes on, fails during the Steps
    // below and leaves nobody to read its failure.
    Fails();  // fire and forget
    h.Step(2);
    EXPECT_EQ(log.Count("[Task] unobserved task failure: status 503"), 1);

    Task<void> kept = Fails();
    h.Step(2);
    (void)kept.Exception();
    // Lets go of the failed task after its exception was read. The count stays at 1, which is the
    // entry from the dropped task above.
    kept = Task<void>();
    EXPECT_EQ(log.Count("unobserved"), 1) << "an observed failure is not reported";
}

TEST(Tasks, TheEngineFreesTasksStillSuspendedWhenItGoes) {
    // Declared outside the block so that it outlives the engine and can still be completed
    // afterwards.
    TaskCompletionSource<int> never;
    int resumed = 0;
    {
        engine::testing::HeadlessEngine h;
        h.Step();
        auto body = [](Task<int> t, int* resumed) -> Task<void> {
            co_await t;
            ++*resumed;
        };
        // The handle is dropped while the coroutine is suspended, so nothing in the test can free
        // its frame; that is left to the engine when the block ends.
        body(never.task(), &resumed);
        auto forever = [](int* resumed) -> Task<void> {
            co_await engine::WaitUntil([] { return false; });
            ++*resumed;
        };
        forever(&resumed);
        h.Step();
    }
    never.SetResult(1);  // nothing is left to resume; LeakSanitizer checks the frames are gone
    EXPECT_EQ(resumed, 0);
}

TEST(TaskThreads, ACompletionFromAWorkerResumesOnTheMainThread) {
    engine::testing::HeadlessEngine h;
    h.Step();
    TaskCompletionSource<std::string> source;
    std::thread::id resumedOn;
    auto body = [](Task<std::string> t, std::thread::id* on) -> Task<std::string> {
        std::string v = co_await t;
        *on = std::this_thread::get_id();
        co_return v + "!";
    };
    Task<std::string> t = body(source.task(), &resumedOn);
    // The join makes sure that the result is set before the next check. The task is still
    // incomplete then, because only a Step on this thread resumes it.
    std::thread worker([&source] { source.SetResult("done"); });
    worker.join();
    EXPECT_FALSE(t.IsCompleted());
    h.Step();
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_EQ(t.Result(), "done!");
}
