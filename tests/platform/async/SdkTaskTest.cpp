/*
 * Checks a task that ends once, as completed, faulted or cancelled, and passes that outcome to its
 * continuations. A completion source ends it from outside; Run ends it with the outcome of work
 * done on a pool. A continuation attached beforehand runs on the thread that ends the task, but
 * one attached to an ended task goes to a worker of the shared pool. Tests that depend on a worker
 * therefore wait for the returned task before they read what was written there. The last tests
 * cover the pool and the tokens that tell whether an owner is still alive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/Lifetime.h"
#include "platform/async/SdkTask.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

using async::SdkTask;
using async::SdkTaskCompletionSource;
using async::SdkTaskStatus;

namespace {

// An upper bound that turns a lost continuation into a failed test instead of a hang. WaitFor
// returns as soon as the task ends, so passing runs do not spend this time.
constexpr auto WAIT_LIMIT = std::chrono::seconds(30);

}  // namespace

TEST(SdkTask, EachOutcomeReportsItsStatusAndResult) {
    struct Case {
        const char* name;
        std::function<void(const SdkTaskCompletionSource<int>&)> end;
        SdkTaskStatus status;
        bool faulted;
        bool canceled;
    };
    const Case cases[] = {
        {"completed", [](const auto& s) { s.SetResult(7); }, SdkTaskStatus::RanToCompletion, false, false},
        {"faulted", [](const auto& s) { s.SetException(std::invalid_argument("bad")); }, SdkTaskStatus::Faulted, true, false},
        {"cancelled", [](const auto& s) { s.SetCanceled(); }, SdkTaskStatus::Canceled, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdkTaskCompletionSource<int> source;
        auto task = source.Task();
        EXPECT_FALSE(task.IsCompleted());
        EXPECT_THROW(task.Result(), std::logic_error) << "Result never blocks";
        c.end(source);
        EXPECT_EQ(task.Status(), c.status);
        EXPECT_TRUE(task.IsCompleted()) << "completed means ended, whatever the outcome";
        EXPECT_EQ(task.IsCompletedSuccessfully(), !c.faulted && !c.canceled);
        EXPECT_EQ(task.IsFaulted(), c.faulted);
        EXPECT_EQ(task.IsCanceled(), c.canceled);
        // Only a fault carries exceptions. A cancelled task has none, although its Result throws
        // too.
        EXPECT_EQ(task.Exceptions().size(), c.faulted ? 1u : 0u);
        EXPECT_EQ(static_cast<bool>(task.Exception()), c.faulted);
        if (c.faulted) {
            // Even a single failure arrives wrapped in the aggregate; the invalid_argument itself
            // is found through Exceptions.
            EXPECT_THROW(task.Result(), async::AggregateException);
        } else if (c.canceled) {
            EXPECT_THROW(task.Result(), async::SdkTaskCanceledException);
        } else {
            EXPECT_EQ(task.Result(), 7);
        }
        // Once the task has ended, the Try forms return false and SetResult throws; the status
        // must be the same after all three.
        EXPECT_FALSE(source.TrySetResult(1));
        EXPECT_FALSE(source.TrySetCanceled());
        EXPECT_THROW(source.SetResult(1), std::logic_error);
        EXPECT_EQ(task.Status(), c.status);
    }
}

TEST(SdkTask, AFaultKeepsEveryFailureWithItsOwnType) {
    auto task = SdkTask<>::FromExceptions(
        {std::make_exception_ptr(std::invalid_argument("first")), std::make_exception_ptr(std::out_of_range("second"))});
    ASSERT_EQ(task.Exceptions().size(), 2u);
    EXPECT_THROW(std::rethrow_exception(task.Exceptions()[0]), std::invalid_argument);
    EXPECT_THROW(std::rethrow_exception(task.Exceptions()[1]), std::out_of_range);
    try {
        task.ThrowIfFailed();
        FAIL() << "a faulted task throws";
    } catch (const async::AggregateException& e) {
        EXPECT_EQ(e.InnerExceptions().size(), 2u);
        // The text is a fixed sentence followed by each inner message in brackets, in list order.
        EXPECT_STREQ(e.what(), "One or more errors occurred. (first) (second)");
    }
    // A faulted task needs at least one real failure, so an empty list and a null pointer are both
    // refused.
    EXPECT_THROW(SdkTask<>::FromExceptions({}), std::invalid_argument);
    EXPECT_THROW(SdkTask<>::FromException(std::exception_ptr()), std::invalid_argument);
}

TEST(SdkTaskThreads, AContinuationRunsOnTheThreadThatEndsTheTask) {
    SdkTaskCompletionSource<std::string> source;
    std::thread::id continuationThread;
    // The source is still pending, so this runs later, inside SetResult. What it returns becomes
    // the result of next: "done" turns into "done!".
    auto next = source.Task().ContinueWith([&](const SdkTask<std::string>& t) {
        continuationThread = std::this_thread::get_id();
        return t.Result() + "!";
    });
    std::thread finisher([&] { source.SetResult("done"); });
    const auto finisherId = finisher.get_id();
    finisher.join();
    EXPECT_EQ(continuationThread, finisherId);
    ASSERT_TRUE(next.IsCompletedSuccessfully()) << "ended inside the finishing call";
    EXPECT_EQ(next.Result(), "done!");
}

TEST(SdkTaskThreads, AContinuationOnAnEndedTaskRunsOnAWorkerNotTheCaller) {
    auto task = SdkTask<int>::FromResult(3);
    // Both flags start with the opposite of what is expected, so a continuation that never ran
    // cannot pass.
    std::atomic<bool> onWorker{false};
    std::atomic<bool> onCaller{true};
    const auto caller = std::this_thread::get_id();
    auto next = task.ContinueWith([&](const SdkTask<int>& t) {
        onWorker = async::WorkerPool::Shared().IsWorkerThread();
        onCaller = std::this_thread::get_id() == caller;
        return t.Result() * 2;
    });
    ASSERT_TRUE(next.WaitFor(WAIT_LIMIT));
    EXPECT_TRUE(onWorker.load());
    EXPECT_FALSE(onCaller.load());
    EXPECT_EQ(next.Result(), 6);
}

TEST(SdkTaskThreads, ContinuationsSeeEveryOutcomeAndAThrowFaultsTheirTask) {
    struct Case {
        const char* name;
        // All three have ended before ContinueWith is called, so these continuations run on the
        // pool and need the wait.
        SdkTask<> antecedent;
        SdkTaskStatus seen;
    };
    const Case cases[] = {
        {"completed", SdkTask<>::Completed(), SdkTaskStatus::RanToCompletion},
        {"faulted", SdkTask<>::FromException(std::runtime_error("x")), SdkTaskStatus::Faulted},
        {"cancelled", SdkTask<>::FromCanceled(), SdkTaskStatus::Canceled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Running is not an expected value in any row, so it shows up if the continuation did not
        // run.
        std::atomic<SdkTaskStatus> seen{SdkTaskStatus::Running};
        auto next = c.antecedent.ContinueWith([&](const SdkTask<>& t) {
            seen = t.Status();
            // A type the antecedent does not use, so the check below can tell this failure from
            // one merely passed on.
            throw std::domain_error("continuation failed");
        });
        ASSERT_TRUE(next.WaitFor(WAIT_LIMIT));
        EXPECT_EQ(seen.load(), c.seen);
        ASSERT_TRUE(next.IsFaulted());
        EXPECT_THROW(std::rethrow_exception(next.Exceptions().front()), std::domain_error);
    }
}

TEST(SdkTaskThreads, RunDoesItsWorkOnAWorker) {
    auto ok = SdkTask<int>::Run([] {
        // Checked from inside the work; on the wrong thread the task would fault and Result below
        // would throw.
        if (!async::WorkerPool::Shared().IsWorkerThread()) throw std::logic_error("not on a worker");
        return 11;
    });
    auto failed = SdkTask<>::Run([] { throw std::invalid_argument("work failed"); });
    ASSERT_TRUE(ok.WaitFor(WAIT_LIMIT));
    ASSERT_TRUE(failed.WaitFor(WAIT_LIMIT));
    EXPECT_EQ(ok.Result(), 11);
    ASSERT_TRUE(failed.IsFaulted());
    EXPECT_EQ(engine::ExceptionText(failed.Exceptions().front()), "work failed");
}

TEST(SdkTaskThreads, RacingSourcesEndATaskOnceAndEveryContinuationRunsOnce) {
    constexpr int ROUNDS = 200;
    for (int round = 0; round < ROUNDS; ++round) {
        SdkTaskCompletionSource<int> source;
        std::atomic<int> winners{0};
        std::atomic<int> continuations{0};
        std::latch start(3);
        std::thread a([&] {
            start.arrive_and_wait();
            if (source.TrySetResult(round)) ++winners;
        });
        std::thread b([&] {
            start.arrive_and_wait();
            if (source.TrySetCanceled()) ++winners;
        });
        // Filled by thread c alone and read only after it is joined, so it needs no lock.
        std::vector<SdkTask<>> nexts;
        std::thread c([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 3; ++i) {
                // Depending on timing this runs on thread a, on thread b or on a worker. Joining
                // the three threads is therefore not enough, and each returned task is waited for
                // as well.
                nexts.push_back(source.Task().ContinueWith([&](const SdkTask<int>&) { ++continuations; }));
            }
        });
        a.join();
        b.join();
        c.join();
        for (auto& n : nexts) ASSERT_TRUE(n.WaitFor(WAIT_LIMIT));
        ASSERT_EQ(winners.load(), 1);
        ASSERT_EQ(continuations.load(), 3);
    }
}

TEST(WorkerPoolThreads, RunsQueuedWorkLogsFailuresAndDrainsOnShutdown) {
    engine::LogCapture capture;
    std::atomic<int> done{0};
    {
        async::WorkerPool pool(2);
        EXPECT_EQ(pool.ThreadCount(), 2u);
        // The exception must end only this item and not its worker; the fifty items posted after
        // it still have to run.
        pool.Post([] { throw std::runtime_error("work item failed"); });
        for (int i = 0; i < 50; ++i) pool.Post([&] { ++done; });
        // Waits for running items as well as queued ones, otherwise the count of 50 could be read
        // too early.
        pool.WaitIdle();
        EXPECT_EQ(done.load(), 50);
        EXPECT_EQ(capture.Count("work item failed"), 1);

        // Whatever is queued when the pool is shut down still runs; later posts run inline.
        std::latch release(1);
        // Keeps one of the two workers busy until the latch opens, so that Shutdown can begin with
        // work unfinished. The ten items after it bring the count from 50 to 60.
        pool.Post([&] { release.wait(); });
        for (int i = 0; i < 10; ++i) pool.Post([&] { ++done; });
        // Opens the latch from another thread because Shutdown blocks this one until the work is
        // done; opening it after Shutdown would never be reached.
        std::thread releaser([&] { release.count_down(); });
        pool.Shutdown();
        releaser.join();
        EXPECT_EQ(done.load(), 60);
        const auto caller = std::this_thread::get_id();
        bool inline_ = false;
        // A plain bool is enough, since the item runs on this thread before Post returns.
        pool.Post([&] { inline_ = std::this_thread::get_id() == caller; });
        EXPECT_TRUE(inline_);
    }
}

TEST(Lifetime, TokensReadDeadOnceTheirOwnerIsGone) {
    auto owner = std::make_unique<async::Lifetime>();
    async::LifetimeToken token = owner->Token();
    // Bound to no owner, so nothing can end it: it still reads alive at the end.
    async::LifetimeToken unbound;
    EXPECT_TRUE(token.IsAlive());
    owner->Renew();
    EXPECT_FALSE(token.IsAlive()) << "renewing ends earlier tokens";
    // Takes a new token after the renewal; the old one is already dead and would prove nothing
    // about destroying the owner.
    token = owner->Token();
    owner.reset();
    EXPECT_FALSE(token.IsAlive());
    EXPECT_TRUE(unbound.IsAlive());

    auto shared = std::make_shared<int>(1);
    // The token watches the object without keeping it alive, so dropping the only shared_ptr ends
    // it.
    async::LifetimeToken fromShared = shared;
    shared.reset();
    EXPECT_FALSE(fromShared.IsAlive());
}
