/*
 * Tests the queue of posted actions: order, exceptions, nested posts and drains, discarding, and
 * posting from several threads. Actions are posted as lambdas and run on the thread that calls
 * Drain, which returns how many it took.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/engine/ActionQueue.h"
#include "platform/engine/Log.h"

namespace {

TEST(ActionQueue, RunsInOrderAndAThrowDoesNotStopTheDrain) {
    engine::ActionQueue queue("Test");
    engine::LogCapture log;
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post([] { throw std::runtime_error("boom"); });
    queue.Post([&] {
        ran.push_back(3);
        queue.Post([&] { ran.push_back(4); });  // waits for the next drain
        // Action 4 is already waiting here, yet the inner call returns 0 and leaves it for the
        // next outer drain.
        EXPECT_EQ(queue.Drain(), 0u);           // a drain inside a drain runs nothing
    });
    queue.Post(nullptr);
    // Four posts leave three pending, as the null action is not queued. The throwing one still
    // counts towards the 3 that Drain returns.
    EXPECT_EQ(queue.PendingCount(), 3u);
    EXPECT_EQ(queue.Drain(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_TRUE(log.Contains("[Test] exception in a queued action: boom"));
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    queue.Post([&] { ran.push_back(5); });
    EXPECT_EQ(queue.Discard(), 1u);
    EXPECT_EQ(queue.Drain(), 0u);
    EXPECT_TRUE(queue.Empty());
}

TEST(ActionQueueThreads, PostsFromManyThreadsAllRunOnce) {
    engine::ActionQueue queue("Test");
    int count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // A plain int is enough for the count, because the posting threads never run the
            // increment; only the draining thread does.
            for (int i = 0; i < 1000; ++i) queue.Post([&] { ++count; });
        });
    std::size_t ran = 0;
    while (ran < 4000) ran += queue.Drain();
    for (auto& t : threads) t.join();
    // An action queued twice would push the total past 4000 here.
    ran += queue.Drain();
    EXPECT_EQ(ran, 4000u);
    EXPECT_EQ(count, 4000);
}

}  // namespace
