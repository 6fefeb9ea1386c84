/*
 * Checks who an event calls, in what order, and how a subscription ends: by token, by receiver and
 * method, by Clear, by scope, or with the event itself. In most tests the handlers append to one
 * log and the whole log is compared, so a wrong order, a missing call and an extra call show up in
 * the same check. The last test subscribes and raises from several threads at once and sums into
 * an atomic instead, because a shared vector would need a lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/Event.h"

using async::Event;
using async::Subscription;

namespace {

// Borrows the log, which must outlive it. The tag after the name tells which method ran: none for
// OnValue, "c" for OnValueConst, "o" for Other.
struct Listener {
    std::vector<std::string>* log;
    std::string name;
    void OnValue(int v) { log->push_back(name + ":" + std::to_string(v)); }
    void OnValueConst(int v) const { log->push_back(name + "c:" + std::to_string(v)); }
    void Other(int v) { log->push_back(name + "o:" + std::to_string(v)); }
};

}  // namespace

TEST(Event, HandlersRunInSubscriptionOrderAndTokensRemoveThem) {
    Event<int> event;
    std::vector<std::string> log;
    auto a = event.Subscribe([&](int v) { log.push_back("a" + std::to_string(v)); });
    auto b = event.Subscribe([&](int v) { log.push_back("b" + std::to_string(v)); });
    // The token is dropped here, yet c is still called in both raises: a plain token does not
    // unsubscribe when it is destroyed.
    event.Subscribe([&](int v) { log.push_back("c" + std::to_string(v)); });
    EXPECT_EQ(event.SubscriberCount(), 3u);

    event.Raise(1);
    EXPECT_TRUE(b.Unsubscribe());
    EXPECT_FALSE(b.Unsubscribe()) << "a token removes once";
    event(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));

    event.Clear();
    EXPECT_FALSE(event.HasSubscribers());
    EXPECT_FALSE(a.Unsubscribe());
    event.Raise(3);
    EXPECT_EQ(log.size(), 5u);
}

TEST(Event, ReceiverAndMethodNameASubscription) {
    Event<int> event;
    std::vector<std::string> log;
    Listener x{&log, "x"};
    Listener y{&log, "y"};
    event.Subscribe(&x, &Listener::OnValue);
    event.Subscribe(&y, &Listener::OnValue);
    event.Subscribe(&x, &Listener::Other);
    event.Subscribe(&x, &Listener::OnValueConst);
    event.Subscribe(&x, &Listener::OnValue);  // twice: called twice

    event.Raise(1);
    EXPECT_EQ(log, (std::vector<std::string>{"x:1", "y:1", "xo:1", "xc:1", "x:1"}));

    // Removes the latest matching pair only; other methods and receivers stay.
    log.clear();
    // The order is x, y, xo, xc, x. Taking the last x leaves x:2 ahead of y:2 below; taking the
    // first would have put it behind.
    EXPECT_TRUE(event.Unsubscribe(&x, &Listener::OnValue));
    EXPECT_TRUE(event.Unsubscribe(&x, &Listener::OnValueConst));
    event.Raise(2);
    EXPECT_EQ(log, (std::vector<std::string>{"x:2", "y:2", "xo:2"}));

    log.clear();
    EXPECT_TRUE(event.Unsubscribe(&x, &Listener::OnValue));
    EXPECT_FALSE(event.Unsubscribe(&x, &Listener::OnValue));
    EXPECT_EQ(event.UnsubscribeAll(&x), 1);
    event.Raise(3);
    EXPECT_EQ(log, (std::vector<std::string>{"y:3"}));
}

TEST(Event, ChangesDuringARaiseFollowTheSnapshotRules) {
    Event<> event;
    std::vector<std::string> log;
    // Both tokens start empty and are declared first, because the first handler captures them by
    // reference and uses them during the raise.
    Subscription second;
    Subscription added;
    event.Subscribe([&] {
        log.push_back("first");
        second.Unsubscribe();  // removed before its turn: not called in this raise
        // Without this test the second raise would subscribe another handler and overwrite the
        // token.
        if (!added) added = event.Subscribe([&] { log.push_back("added"); });
    });
    second = event.Subscribe([&] { log.push_back("second"); });
    Subscription self;
    self = event.Subscribe([&] {
        log.push_back("self");
        self.Unsubscribe();
    });

    event.Raise();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "self"})) << "an added handler waits for the next raise";
    log.clear();
    event.Raise();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST(Event, ScopedSubscriptionsEndWithTheirScopeAndTokensOutliveTheEvent) {
    Event<int> event;
    int calls = 0;
    {
        async::ScopedSubscription scoped = event.Subscribe([&](int) { ++calls; });
        event.Raise(1);
        // The move passes on the duty to unsubscribe, so the handler lives until the block ends:
        // raises 1 and 2 count, raise 3 does not.
        async::ScopedSubscription moved = std::move(scoped);
        event.Raise(2);
    }
    event.Raise(3);
    EXPECT_EQ(calls, 2);

    Subscription orphan;
    {
        Event<int> shortLived;
        orphan = shortLived.Subscribe([](int) {});
    }
    EXPECT_FALSE(orphan);
    EXPECT_FALSE(orphan.Unsubscribe());
}

TEST(Event, AThrowingHandlerStopsTheRaiseAndReachesTheCaller) {
    Event<> event;
    int later = 0;
    event.Subscribe([] { throw std::runtime_error("handler failed"); });
    event.Subscribe([&] { ++later; });
    EXPECT_THROW(event.Raise(), std::runtime_error);
    EXPECT_EQ(later, 0);
}

TEST(EventThreads, SubscribingAndRaisingFromManyThreadsLosesNothing) {
    Event<int> event;
    std::atomic<int> total{0};
    auto permanent = event.Subscribe([&](int v) { total += v; });
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 500;
    // Four raisers and four subscribers wait here for each other, so their loops overlap.
    std::latch start(THREADS * 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < ROUNDS; ++i) event.Raise(1);
        });
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < ROUNDS; ++i) {
                auto temporary = event.Subscribe([](int) {});
                temporary.Unsubscribe();
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 * 500 raises of 1 give 2000. A smaller sum would mean that a raise missed the permanent
    // handler while temporary ones came and went.
    EXPECT_EQ(total.load(), THREADS * ROUNDS);
    EXPECT_EQ(event.SubscriberCount(), 1u);
}
