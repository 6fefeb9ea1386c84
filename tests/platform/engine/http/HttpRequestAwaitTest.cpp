/*
 * Checks that a coroutine can await an HttpRequest and resume with the response while the engine
 * steps frames. A server thread answers on the loopback address, Fetch suspends on the request,
 * and the frame loop carries the completion back to it. The engine's scope closes before the
 * server is stopped.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/async/Task.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/engine/http/HttpRequest.h"

namespace {

// Takes the shared_ptr by value so that the coroutine frame keeps the request alive while
// suspended.
async::Task<std::string> Fetch(std::shared_ptr<engine::HttpRequest> request) {
    request->Send();
    co_await request;
    co_return std::to_string(request->ResponseCode()) + " " + request->Text();
}

}  // namespace

TEST(HttpRequestAwaitThreads, ATaskAwaitsARequestFrameByFrame) {
    httplib::Server server;
    server.set_keep_alive_max_count(1);
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    // The port must be known before the serving thread starts, because the URL is built from it.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    {
        engine::testing::HeadlessEngine h;
        auto request = engine::HttpRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/hello");
        auto task = Fetch(request);
        EXPECT_FALSE(task.IsCompleted()) << "suspended on the request";
        // Between frames, wait on the client (not a clock) until the answer is in.
        const bool finished = h.RunUntil(
            [&] {
                if (!request->IsDone()) engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(10));
                return task.IsCompleted();
            },
            50);
        ASSERT_TRUE(finished);
        EXPECT_EQ(task.Result(), "200 hi");
    }

    while (!server.is_running()) std::this_thread::yield();
    // stop() has no effect on a server that is not running yet, and join() would then wait
    // forever; hence the loop before it.
    server.stop();
    serving.join();
}
