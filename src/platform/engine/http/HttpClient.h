#pragma once
// Runs the transfers of HttpRequest: one thread drives libcurl's multi interface; finished
// transfers wait in a queue until the main thread's async-completions phase delivers them.
// Created on first use (on the main thread), which also adds its frame hook.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/http/HttpRequest.h"

namespace engine {

class HttpClient {
public:
    static HttpClient& Shared();

    // Aborts every request in flight; their completions follow as Aborted. Main thread.
    void AbortAll();

    // For the end of the process: aborts every transfer and joins the transfer thread. The
    // requests in flight end as Aborted without running their handlers (no frame follows).
    // A later Send starts the client again.
    void Shutdown();

    // Requests sent and not yet delivered. Main thread.
    std::size_t InFlightCount() const { return inFlight_.size(); }

    // Blocks the main thread until some completion is ready for delivery, or maxWait passed;
    // true when one is ready. For drivers and tests that have nothing else to do in between.
    bool WaitForCompletion(std::chrono::milliseconds maxWait);

    // The async-completions work: delivers finished requests. The frame hook calls it.
    void DispatchCompletions();

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    struct Worker;

private:
    friend class HttpRequest;

    struct Finished {
        std::uint64_t id = 0;
        HttpRequest::Result result;
    };
    struct Late {
        std::shared_ptr<HttpRequest> request;
        HttpRequest::Completion completion;
    };

    HttpClient();
    void Start(const std::shared_ptr<HttpRequest>& request);
    void Wake();
    void QueueLateCompletion(std::shared_ptr<HttpRequest> request, HttpRequest::Completion completion);
    void PostFinished(Finished finished);  // any thread
    void EnsureWorker();

    // Main thread only.
    std::map<std::uint64_t, std::shared_ptr<HttpRequest>> inFlight_;
    std::vector<Late> late_;
    std::uint64_t nextId_ = 1;

    // Shared with the transfer thread.
    std::mutex mutex_;
    std::condition_variable finishedReady_;
    std::deque<Finished> finished_;

    std::unique_ptr<Worker> worker_;
    std::thread thread_;
};

}  // namespace engine
