/*
 * Checks a promise that settles once and calls its handlers synchronously, inside the settling
 * call or, if it is already settled, inside the attaching call. Each attach gives a new promise
 * for the handler's outcome, so values, returned promises and failures travel down a chain until a
 * handler takes them. A failure that reaches the end of its chain unhandled goes to a shared
 * event, or to the log when nobody subscribes. Since nothing is deferred, the single-threaded
 * tests read their captured locals straight after settling; the last tests race settling against
 * attaching.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/Promise.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

using async::Promise;
using async::PromiseState;

namespace {

// A failure type of the framework's kind, to show that handlers see the type that was thrown.
class StatusFailure : public std::runtime_error {
public:
    StatusFailure(const std::string& message, int code) : std::runtime_error(message), code(code) {}
    int code;
};

// Builds the pointer without throwing. Some tests hand Reject an exception object directly
// instead, so both forms are covered.
std::exception_ptr Failure(const std::string& message) { return std::make_exception_ptr(std::runtime_error(message)); }

// Counts unhandled-rejection reports while it lives.
class UnhandledRecorder {
public:
    // The handler keeps this, so the object must stay where it is; the mutex member already rules
    // out copying and moving.
    UnhandledRecorder()
        : subscription_(async::UnhandledRejection().Subscribe([this](const std::exception_ptr& e) {
              std::lock_guard lock(mutex_);
              messages_.push_back(engine::ExceptionText(e));
          })) {}
    // Gives a copy made under the lock, so that callers can walk through it while reports may
    // still arrive.
    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    // Must stay the last member. It is then built after the mutex and the vector that its handler
    // uses, and destroyed before them, so no report can reach a dead member.
    async::ScopedSubscription subscription_;
};

}  // namespace

TEST(Promise, SettlesOnceAndASecondSettleIsRefused) {
    struct Case {
        const char* name;
        // Settling works through a const reference because the handle only refers to shared state.
        std::function<void(const Promise<int>&)> first;
    };
    const Case cases[] = {
        {"resolved", [](const Promise<int>& p) { p.Resolve(1); }},
        {"rejected", [](const Promise<int>& p) { p.Reject(Failure("no")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Promise<int> p;
        EXPECT_TRUE(p.IsPending());
        c.first(p);
        const PromiseState settled = p.State();
        // Resolve and Reject throw on a settled promise, while the Try forms report the refusal as
        // false. Neither may change the state stored above.
        EXPECT_THROW(p.Resolve(2), async::PromiseStateException);
        EXPECT_THROW(p.Reject(Failure("again")), async::PromiseStateException);
        EXPECT_FALSE(p.TryResolve(3));
        EXPECT_FALSE(p.TryReject(std::runtime_error("again")));
        EXPECT_EQ(p.State(), settled);
        // Takes the failure of the rejected case, which would otherwise be reported as unhandled
        // when p goes. For the resolved case the handler is not called.
        p.Catch([](const std::exception_ptr&) {});
    }
}

TEST(Promise, RejectingWithoutAFailureAndUsingANullHandleAreMisuse) {
    Promise<void> p;
    // The null pointer is refused before anything changes, so the promise can still be settled
    // afterwards.
    EXPECT_THROW(p.Reject(std::exception_ptr()), std::invalid_argument);
    EXPECT_TRUE(p.IsPending());

    // A handle made from nullptr has no promise behind it, unlike a default-constructed one, which
    // is pending. Using it throws at once instead of returning a promise.
    Promise<int> none = nullptr;
    EXPECT_FALSE(none);
    EXPECT_THROW(none.Resolve(1), std::logic_error);
    EXPECT_THROW(none.Then([](int) {}), std::logic_error);
}

TEST(Promise, FailureKeepsItsOwnTypeThroughTheChain) {
    Promise<int> p;
    int seenCode = 0;
    bool thenRan = false;
    p.Then([&](int v) {
         thenRan = true;
         return v * 2;
     })
        .Then([&](int) { thenRan = true; })
        .Catch([&](const std::exception_ptr& e) {
            try {
                std::rethrow_exception(e);
            } catch (const StatusFailure& failure) {
                seenCode = failure.code;
            }
        });
    // The failure passes both Then handlers by and reaches Catch, where rethrowing it matches
    // StatusFailure and yields code 2. Had it been copied as its base class, that catch clause
    // would not match.
    p.Reject(StatusFailure("operation failed", 2));
    EXPECT_FALSE(thenRan);
    EXPECT_EQ(seenCode, 2);
}

TEST(Promise, HandlersOnASettledPromiseRunInsideTheAttachingCall) {
    std::vector<std::string> order;
    auto p = Promise<std::string>::Resolved("ready");
    order.push_back("before");
    p.Then([&](const std::string& v) { order.push_back(v); });
    order.push_back("after");
    EXPECT_EQ(order, (std::vector<std::string>{"before", "ready", "after"}));

    bool caught = false;
    Promise<void>::Rejected(std::invalid_argument("bad")).Catch([&](const std::exception_ptr&) { caught = true; });
    EXPECT_TRUE(caught);
}

TEST(Promise, HandlersRunSynchronouslyInAttachOrderWhenSettled) {
    Promise<int> p;
    std::vector<int> calls;
    // The index is captured by value, so each handler keeps its own number; by reference they
    // would all read a loop variable that is gone by the time of Resolve.
    for (int i = 0; i < 3; ++i) p.Then([&calls, i](int) { calls.push_back(i); });
    EXPECT_TRUE(calls.empty());
    p.Resolve(7);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
}

TEST(Promise, ThenChainsValuesAndWaitsForReturnedPromises) {
    Promise<int> source;
    Promise<std::string> inner;
    std::string result;
    // 41 becomes 42 here. The next handler returns a promise, so the promise of that Then waits
    // for inner, and the last handler receives the string "done" and not a promise.
    source.Then([](int v) { return v + 1; })
        .Then([&](int v) {
            EXPECT_EQ(v, 42);
            return inner;
        })
        .Then([&](const std::string& text) { result = text; });
    source.Resolve(41);
    EXPECT_TRUE(result.empty()) << "waits for the promise the handler gave";
    inner.Resolve("done");
    EXPECT_EQ(result, "done");
}

TEST(Promise, AReturnedPromiseThatFailsRejectsTheChain) {
    Promise<void> source;
    std::string message;
    // The handler itself succeeds, but the promise it returns is already rejected. That rejection
    // becomes the outcome of this Then, so the int handler is skipped.
    source.Then([] { return Promise<int>::Rejected(std::runtime_error("inner failed")); })
        .Then([](int) {})
        .Catch([&](const std::exception_ptr& e) { message = engine::ExceptionText(e); });
    source.Resolve();
    EXPECT_EQ(message, "inner failed");
}

TEST(Promise, ThrowInASuccessHandlerReachesTheNextCatch) {
    struct Case {
        const char* name;
        std::function<Promise<void>(Promise<int>)> chain;
    };
    const Case cases[] = {
        {"Then", [](Promise<int> p) { return p.Then([](int) { throw std::out_of_range("from success"); }); }},
        {"Then with a rejection handler",
         [](Promise<int> p) {
             // The rejection handler beside the success handler covers only a failure of p. What
             // the success handler throws belongs to the next promise, so the Catch attached by
             // the loop gets it.
             return p.Then([](int) { throw std::out_of_range("from success"); }, [](const std::exception_ptr&) {});
         }},
        {"Finally", [](Promise<int> p) { return p.Finally([] { throw std::out_of_range("from finally"); }).Then([](int) {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Promise<int> p;
        bool gotOutOfRange = false;
        c.chain(p).Catch([&](const std::exception_ptr& e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::out_of_range&) {
                gotOutOfRange = true;
            }
        });
        p.Resolve(1);
        EXPECT_TRUE(gotOutOfRange);
    }
}

TEST(Promise, RejectionHandlersRecover) {
    // Then's rejection handler settles the next promise with its own result.
    Promise<int> a;
    int recovered = 0;
    // The failure "x" calls only the second handler. Its -1 resolves the next promise, so the
    // chain goes on as a success.
    a.Then([](int v) { return v; }, [](const std::exception_ptr&) { return -1; }).Then([&](int v) { recovered = v; });
    a.Reject(Failure("x"));
    EXPECT_EQ(recovered, -1);

    // Catch giving a value keeps the value type; a resolved source passes its value through.
    for (bool fail : {true, false}) {
        Promise<int> b;
        int value = 0;
        // On failure the handler's 5 replaces the missing value; on success the handler is skipped
        // and 9 goes through unchanged.
        b.Catch([](const std::exception_ptr&) { return 5; }).Then([&](int v) { value = v; });
        if (fail) {
            b.Reject(Failure("x"));
        } else {
            b.Resolve(9);
        }
        EXPECT_EQ(value, fail ? 5 : 9);
    }

    // Catch giving nothing resolves a Promise<void> either way.
    Promise<int> c;
    bool after = false;
    // With no value to give in place of the int, the result type becomes void, and so the next
    // handler takes no argument.
    c.Catch([](const std::exception_ptr&) {}).Then([&] { after = true; });
    c.Reject(Failure("x"));
    EXPECT_TRUE(after);
}

TEST(Promise, FinallyRunsEitherWayAndPassesTheOutcomeOn) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "rejected" : "resolved");
        Promise<int> p;
        int finallyCalls = 0;
        int value = 0;
        std::string failure;
        // The Finally handler gets no argument and its outcome does not replace that of p: 3 still
        // reaches the Then, and "broken" still passes it by and reaches the Catch.
        p.Finally([&] { ++finallyCalls; }).Then([&](int v) { value = v; }).Catch([&](const std::exception_ptr& e) {
            failure = engine::ExceptionText(e);
        });
        if (fail) {
            p.Reject(Failure("broken"));
        } else {
            p.Resolve(3);
        }
        EXPECT_EQ(finallyCalls, 1);
        EXPECT_EQ(value, fail ? 0 : 3);
        EXPECT_EQ(failure, fail ? "broken" : "");
    }
}

TEST(Promise, AProducerThatThrowsRejectsItsPromise) {
    std::string message;
    // The producer runs inside the constructor. Its exception is turned into a rejection and does
    // not escape from this line, so p is already rejected when it is first looked at.
    Promise<int> p([](Promise<int>) { throw std::invalid_argument("producer failed"); });
    EXPECT_TRUE(p.IsRejected());
    p.Catch([&](const std::exception_ptr& e) { message = engine::ExceptionText(e); });
    EXPECT_EQ(message, "producer failed");

    // A producer may settle inside the call that makes the promise.
    Promise<int> q([](Promise<int> self) { self.Resolve(4); });
    EXPECT_TRUE(q.IsResolved());
}

TEST(Promise, APromiseThatWaitsForItselfIsRejected) {
    Promise<void> source;
    // The lambda reads this variable only when source resolves, and by then it holds the very
    // promise that the lambda's result should settle. Waiting for itself could never end, so the
    // chain is rejected with a PromiseException.
    Promise<void> chained = nullptr;
    chained = source.Then([&] { return chained; });
    bool rejected = false;
    chained.Catch([&](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const async::PromiseException&) {
            rejected = true;
        }
    });
    source.Resolve();
    EXPECT_TRUE(rejected);
}

TEST(Promise, AllCollectsValuesInOrderOrTheFirstFailure) {
    Promise<int> a, b, c;
    std::vector<int> values;
    // The values go by list position, not by the order of settling: c, a, b settle in turn, yet
    // the result is 1, 2, 3. Two of three is not enough, so the vector stays empty until b
    // resolves.
    Promise<int>::All({a, b, c}).Then([&](const std::vector<int>& v) { values = v; });
    c.Resolve(3);
    a.Resolve(1);
    EXPECT_TRUE(values.empty());
    b.Resolve(2);
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));

    Promise<void> x, y;
    std::string failure;
    Promise<void>::All({x, y}).Catch([&](const std::exception_ptr& e) { failure = engine::ExceptionText(e); });
    y.Reject(Failure("second failed"));
    // The combined promise has already been rejected by y, so this later failure changes nothing,
    // although x stands first in the list.
    x.Reject(Failure("first failed later"));
    EXPECT_EQ(failure, "second failed");

    bool emptyResolved = false;
    // With no members, nothing could settle the result later, so it has to be resolved from the
    // start.
    Promise<void>::All({}).Then([&] { emptyResolved = true; });
    EXPECT_TRUE(emptyResolved);
    // A null handle is misuse by the caller and is thrown from All itself, not delivered as a
    // rejection.
    EXPECT_THROW(Promise<int>::All({a, nullptr}), std::invalid_argument);
}

TEST(PromiseUnhandled, ARejectionNoHandlerReceivedIsReportedOnceAtTheEndOfItsChain) {
    struct Case {
        const char* name;
        std::function<void()> run;
        // How many reports the case must cause. Failures that a handler takes say "seen" and the
        // others say "lost", so the text check at the end also catches a report of the wrong
        // failure.
        int reports;
    };
    const Case cases[] = {
        {"rejected and dropped", [] { Promise<int>().Reject(Failure("lost")); }, 1},
        {"chain without a rejection handler",
         [] {
             // The one failure passes through p and both derived promises. Only the last of them
             // has nobody after it, so there is one report and not three.
             Promise<int> p;
             p.Then([](int v) { return v; }).Then([](int) {});
             p.Reject(Failure("lost"));
         },
         1},
        {"caught", [] { Promise<int>::Rejected(Failure("seen")).Catch([](const std::exception_ptr&) {}).Done(); }, 0},
        {"caught before rejection",
         [] {
             Promise<int> p;
             p.Catch([](const std::exception_ptr&) {});
             p.Reject(Failure("seen"));
         },
         0},
        {"already rejected, caught afterwards",
         [] { Promise<void>::Rejected(Failure("seen")).Catch([](const std::exception_ptr&) {}); }, 0},
        {"rejection handler of Then", [] { Promise<int>::Rejected(Failure("seen")).Then([](int) {}, [](auto) {}); }, 0},
        {"a catch handler that throws",
         [] {
             // The handler takes "seen", but its own exception rejects the promise that Catch
             // returned. That one is dropped at the end of the statement, so the single report
             // says "lost".
             Promise<int>::Rejected(Failure("seen")).Catch([](const std::exception_ptr&) { throw std::runtime_error("lost"); });
         },
         1},
        {"pending and dropped", [] { Promise<int>().Then([](int) {}); }, 0},
        {"Done reports at once", [] { Promise<void>::Rejected(Failure("lost")).Done(); }, 1},
        {"a throw in Done's handler", [] { Promise<void>::Resolved().Done([] { throw std::runtime_error("lost"); }); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, subscribed before the case runs, keeps reports from
        // carrying over into the next row.
        UnhandledRecorder recorder;
        c.run();
        auto messages = recorder.Messages();
        ASSERT_EQ(static_cast<int>(messages.size()), c.reports);
        for (const auto& m : messages) EXPECT_EQ(m, "lost");
    }
}

TEST(PromiseUnhandled, AHeldRejectionIsReportedWhenItsLastHandleGoes) {
    UnhandledRecorder recorder;
    {
        Promise<int> p;
        // The second handle keeps the rejection within reach of a later Catch. Dropping p
        // therefore reports nothing yet; the report comes when this copy goes at the end of the
        // block.
        Promise<int> copy = p;
        p.Reject(Failure("lost"));
        p = nullptr;
        EXPECT_TRUE(recorder.Messages().empty());
    }
    EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"lost"}));
}

TEST(PromiseUnhandled, WithoutASubscriberTheFailureIsLoggedAsAnError) {
    engine::LogCapture capture;
    // Relies on no recorder being alive here: a subscriber would take the report in place of the
    // log.
    Promise<void>::Rejected(std::invalid_argument("nobody listens")).Done();
    EXPECT_EQ(capture.Count("nobody listens"), 1);
    EXPECT_TRUE(capture.HasErrors());
}

TEST(PromiseThreads, HandlersRunOnTheSettlingThread) {
    Promise<int> p;
    std::thread::id handlerThread;
    p.Then([&](int) { handlerThread = std::this_thread::get_id(); });
    std::thread settler([&] { p.Resolve(1); });
    // Must be read before join, since a joined thread no longer has an id. The join also makes the
    // handler's plain write to handlerThread visible here.
    const auto settlerId = settler.get_id();
    settler.join();
    EXPECT_EQ(handlerThread, settlerId);
}

TEST(PromiseThreads, RacingSettleAndAttachCallEveryHandlerExactlyOnce) {
    constexpr int ROUNDS = 200;
    for (int round = 0; round < ROUNDS; ++round) {
        Promise<int> p;
        std::atomic<int> calls{0};
        std::atomic<int> winners{0};
        // Holds both settling threads and the attaching thread until all three are running, so
        // that the order differs from round to round.
        std::latch start(3);
        std::thread a([&] {
            start.arrive_and_wait();
            if (p.TryResolve(round)) ++winners;
        });
        std::thread b([&] {
            start.arrive_and_wait();
            if (p.TryReject(Failure("late"))) ++winners;
        });
        std::thread c([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 4; ++i) {
                // Either settle may win, so both handlers count. A handler attached early runs on
                // the settling thread and a late one on this thread, hence the atomic counter.
                p.Then([&](int) { ++calls; }, [&](const std::exception_ptr&) { ++calls; });
            }
        });
        a.join();
        b.join();
        c.join();
        // A refused Try call returns false and adds nothing. Zero or two winners would mean that
        // the settle is not one atomic step.
        ASSERT_EQ(winners.load(), 1);
        ASSERT_EQ(calls.load(), 4);
    }
}
