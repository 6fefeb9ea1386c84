#pragma once
// Shared bits of the cloud tests: frames driven until a condition holds, with the waits between
// frames done on the HTTP client and the worker pool (never on a clock), and one studio server
// for a whole suite.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/WorkerPool.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"
#include "support/StudioServer.h"

namespace cloudtest {

// Steps frames until the condition holds, at most maxFrames. Before each frame it lets the
// worker pool finish what it holds and, while a request is in flight, waits for the HTTP client
// to have a completion ready, so that no frame is spent on nothing.
inline bool PumpUntil(engine::testing::HeadlessEngine& h, const std::function<bool()>& done, int maxFrames = 300,
                      double dt = engine::testing::HeadlessEngine::DEFAULT_DT) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        async::WorkerPool::Shared().WaitIdle();
        if (done()) return true;
        if (engine::HttpClient::Shared().InFlightCount() > 0) {
            engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(30));
        }
        h.Step(1, dt);
    }
    async::WorkerPool::Shared().WaitIdle();
    return done();
}

// The failure's message, or "" for none.
inline std::string MessageOf(const std::exception_ptr& error) { return engine::ExceptionText(error); }

// A studio server shared by the tests of one suite (started by the first, stopped at the end).
class SharedServer {
public:
    static testsupport::StudioServer& Get() {
        if (!server_) server_ = std::make_unique<testsupport::StudioServer>();
        return *server_;
    }
    // The HTTP client's kept-alive connections are closed first, so the server stops at once.
    static void Stop() {
        engine::HttpClient::Shared().Shutdown();
        server_.reset();
    }

private:
    static inline std::unique_ptr<testsupport::StudioServer> server_;
};

}  // namespace cloudtest
