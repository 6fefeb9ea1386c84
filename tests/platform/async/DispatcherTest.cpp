/*
 * Checks how work queued through MainThreadDispatcher reaches the main thread. Callers enqueue
 * plain actions, coroutines or awaitable actions, and nothing runs until the headless engine steps
 * a frame, so each test queues first, steps, then compares what ran. The cases cover order,
 * exceptions, work queued by other work, the loss of the dispatcher's object and many producer
 * threads.
 */
#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <thread>

#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using async::MainThreadDispatcher;

TEST(Dispatcher, RunsQueuedWorkInPhaseFourOfTheNextFrame) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    h.Step();
    std::vector<std::string> ran;
    MainThreadDispatcher::Enqueue([&] {
        ran.push_back("a@" + std::to_string(engine::Engine::Current()->currentPhase()));
        // Queued while the queue is being drained, so it must wait for the following frame.
        MainThreadDispatcher::Enqueue([&] { ran.push_back("queued during the drain"); });
    });
    // Placed between two good actions to show that an exception is logged once and doesn't stop
    // the ones after it.
    MainThreadDispatcher::Enqueue([] { throw std::runtime_error("bad action"); });
    MainThreadDispatcher::Enqueue([&] { ran.push_back("b"); });
    // The vector is passed as a parameter, which the coroutine keeps in its own frame; a capture
    // would stay in the lambda object.
    auto routine = [](std::vector<std::string>* ran) -> engine::Routine {
        ran->push_back("routine");
        co_await engine::NextFrame{};
        ran->push_back("routine again");
    };
    MainThreadDispatcher::Enqueue(routine(&ran));
    EXPECT_TRUE(ran.empty()) << "never inside the call";
    h.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"a@4", "b", "routine"}));
    EXPECT_EQ(log.Count("[MainThreadDispatcher] exception in a queued action: bad action"), 1);
    h.Step();
    // The second frame adds the nested action first, then the routine resumes from NextFrame.
    EXPECT_EQ(ran, (std::vector<std::string>{"a@4", "b", "routine", "queued during the drain", "routine again"}));
}

TEST(Dispatcher, ItsObjectIsMadeOnFirstUseKeptAcrossLoadsAndNeverNeededByTheQueue) {
    engine::testing::HeadlessEngine h;
    engine::SceneManager::AddToBuild("Assets/Scenes/Other.moxel", [] {});
    EXPECT_FALSE(MainThreadDispatcher::Exists());
    MainThreadDispatcher* first = MainThreadDispatcher::Instance();
    EXPECT_EQ(first->gameObject()->name(), "MainThreadDispatcher");
    EXPECT_EQ(MainThreadDispatcher::Instance(), first);
    engine::SceneManager::LoadScene("Other");
    h.Step();
    EXPECT_EQ(MainThreadDispatcher::Instance(), first) << "kept across single loads";

    // Removes the object while the engine goes on, so the work queued next has no host at first.
    engine::DestroyImmediate(first->gameObject());
    EXPECT_FALSE(MainThreadDispatcher::Exists());
    int ran = 0;
    MainThreadDispatcher::Enqueue([&] { ++ran; });
    auto routine = [](int* ran) -> engine::Routine {
        ++*ran;
        co_return;
    };
    MainThreadDispatcher::Enqueue(routine(&ran));
    h.Step();
    // The plain action and the routine add one each, giving 2.
    EXPECT_EQ(ran, 2) << "nothing dropped; the routine got a new host";
    EXPECT_TRUE(MainThreadDispatcher::Exists());
}

TEST(Dispatcher, EnqueueAsyncCarriesTheActionsOutcome) {
    engine::testing::HeadlessEngine h;
    h.Step();
    auto ok = MainThreadDispatcher::EnqueueAsync([] {});
    auto bad = MainThreadDispatcher::EnqueueAsync([] { throw std::out_of_range("nope"); });
    h.Step();
    EXPECT_TRUE(ok.IsCompletedSuccessfully());
    // Reading the result rethrows the action's exception with its own type.
    EXPECT_THROW(bad.Result(), std::out_of_range);
}

TEST(DispatcherThreads, ActionsFromManyThreadsKeepTheirOrder) {
    engine::testing::HeadlessEngine h;
    h.Step();
    constexpr int THREADS = 6;
    constexpr int EACH = 500;
    std::vector<std::pair<int, int>> seen;  // touched on the main thread only
    // Holds the six producers until all have arrived, so that their enqueues overlap.
    std::latch start(THREADS);
    std::vector<std::thread> producers;
    for (int t = 0; t < THREADS; ++t) {
        producers.emplace_back([&, t] {
            start.arrive_and_wait();
            // t and i are copied because the action runs in the later step, after the producer's
            // loop has ended.
            for (int i = 0; i < EACH; ++i) MainThreadDispatcher::Enqueue([&seen, t, i] { seen.emplace_back(t, i); });
        });
    }
    for (auto& p : producers) p.join();
    EXPECT_TRUE(seen.empty());
    h.Step();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(THREADS * EACH));
    // Holds the next index expected from each producer. Threads may interleave freely, but each
    // one's own actions must come as 0, 1, 2 up to 499.
    std::vector<int> next(THREADS, 0);
    for (auto [t, i] : seen) EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";
}
