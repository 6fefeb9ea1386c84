/*
 * Checks the bridge that turns SDK tasks into promises, for results, cancellations and faults. A
 * test converts the task of a completion source, attaches handlers, and ends the task on a worker
 * thread that is joined before the outcome is read. That join is what makes it possible to read
 * the outcome from the test thread without a lock. Rejecting a promise directly with a message is
 * covered as well.
 */
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "frame/ExtensionsPromise.h"
#include "frame/KLException.h"
#include "platform/async/Promise.h"
#include "platform/async/SdkTask.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using kl::Extensions;
using kl::KLException;
using kl::KLStatusCode;

namespace {

// What a promise settled with, and on which thread its handler ran.
template <class T>
struct Outcome {
    // Tells a promise that is still pending from one that has settled; value and error are both
    // empty until then.
    bool settled = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::thread::id thread;

    // The handlers write through this, so the Outcome must stay at its address and live until the
    // promise has settled.
    void Watch(const async::Promise<T>& promise) {
        promise.Then(
            [this](const T& v) {
                settled = true;
                value = v;
                thread = std::this_thread::get_id();
            },
            [this](const std::exception_ptr& e) {
                settled = true;
                error = e;
                thread = std::this_thread::get_id();
            });
    }
};

// Ends the task on a worker thread of our own and waits for it, so the bridge's continuation
// has certainly run there. Returns the worker's id.
template <class F>
std::thread::id OnWorker(F&& end) {
    std::thread worker(std::forward<F>(end));
    // The id has to be read before the join, because a joined std::thread no longer identifies a
    // thread.
    std::thread::id id = worker.get_id();
    worker.join();
    return id;
}

KLException AsKLException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const KLException& e) {
        return e;
    } catch (...) {}
    return KLException("not a KLException", KLStatusCode::OK);
}

}  // namespace

TEST(PromiseBridgeThreads, ResultSettlesOnTheThreadThatEndedTheTask) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture capture;
    async::SdkTaskCompletionSource<int> source;
    auto promise = Extensions::ToPromise(source.Task(), "fetch");
    Outcome<int> outcome;
    outcome.Watch(promise);

    std::thread::id worker = OnWorker([&] { source.SetResult(7); });
    // No frame is stepped first: the promise must settle during SetResult on the worker, not later
    // on the main thread.
    ASSERT_TRUE(outcome.settled);
    EXPECT_EQ(outcome.value, 7);
    EXPECT_EQ(outcome.thread, worker);
    EXPECT_TRUE(capture.Contains("Task completed. Converting to promise."));
}

TEST(PromiseBridgeThreads, CancellationBecomesKLExceptionNamingTheTask) {
    engine::testing::HeadlessEngine h;
    struct Case {
        const char* description;
        const char* message;
    };
    // With an empty description the bracketed name is left out together with its space.
    const Case cases[] = {
        {"load pack", "The task [load pack] has been cancelled"},
        {"", "The task has been cancelled"},
    };
    for (const auto& c : cases) {
        async::SdkTaskCompletionSource<void> source;
        auto promise = Extensions::ToPromise(source.Task(), c.description);
        std::exception_ptr error;
        promise.Catch([&](const std::exception_ptr& e) { error = e; });
        OnWorker([&] { source.SetCanceled(); });
        h.Step();
        ASSERT_TRUE(error);
        KLException e = AsKLException(error);
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_EQ(e.ErrorCode, KLStatusCode::OPERATION_CANCELLED);
    }
}

TEST(PromiseBridgeThreads, AFaultRejectsWithTheFirstFailureItselfAndLogsTheOthers) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture capture;
    async::SdkTaskCompletionSource<std::string> source;
    auto promise = Extensions::ToPromise(source.Task(), "sign in");
    Outcome<std::string> outcome;
    outcome.Watch(promise);
    OnWorker([&] {
        // A task can end with several failures, but a promise can carry one. The first is passed
        // on unwrapped, so its type std::invalid_argument is still there to catch, and the second
        // shows up in the log.
        source.SetException(std::vector<std::exception_ptr>{std::make_exception_ptr(std::invalid_argument("bad token")),
                                                            std::make_exception_ptr(std::runtime_error("second"))});
    });
    h.Step();
    ASSERT_TRUE(outcome.error);
    EXPECT_THROW(std::rethrow_exception(outcome.error), std::invalid_argument);
    EXPECT_TRUE(capture.Contains("The task [sign in] also failed: second"));
}

TEST(PromiseBridge, RejectMakesAnOperationFailureAndIgnoresNullOrSettledPromises) {
    async::Promise<int> promise;
    std::exception_ptr error;
    // The handler returns an int because the promise carries one; this value stands in for the
    // missing result.
    promise.Catch([&](const std::exception_ptr& e) {
        error = e;
        return 0;
    });
    Extensions::Reject(promise, "gone");
    ASSERT_TRUE(error);
    KLException e = AsKLException(error);
    EXPECT_EQ(e.Message(), "gone");
    EXPECT_EQ(e.ErrorCode, KLStatusCode::ERROR_OPERATION);
    // The promise has already settled, so the second message has to be ignored without an
    // exception.
    EXPECT_NO_THROW(Extensions::Reject(promise, "again"));
    // A promise built from nullptr has nothing to reject, and the call must tolerate that too.
    EXPECT_NO_THROW(Extensions::Reject(async::Promise<int>(nullptr), "nobody"));
}
