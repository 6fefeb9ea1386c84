#pragma once
// The HTTP/1.1 server under the routes. One thread waits on every connection (epoll) and reads
// request heads; a pool of threads reads bodies, runs the handlers and writes the answers. A
// connection waiting for its next request holds no thread, so idle kept-alive clients never keep
// a new one waiting. Bodies are counted as they arrive, after decoding, and refused (413) as soon
// as they pass their route's limit, so memory stays bounded whatever a client sends.

#include "Router.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace studio {

struct HttpServerOptions {
    int threads = 16;
    // Bodies the handlers get whole, in req.body.
    size_t maxBody = 65536;
    // Bodies of streamed routes.
    uint64_t maxStreamedBody = 104857600;
    size_t maxConnections = 1024;
    // Between two requests of a kept-alive connection.
    std::chrono::milliseconds idleTimeout{60000};
    // From the first byte of a request head to its end.
    std::chrono::milliseconds headTimeout{30000};
    // Any one wait for a body's bytes or for room to write an answer.
    std::chrono::milliseconds ioTimeout{30000};
    // After a refused body: how long its remaining bytes are read and dropped before closing,
    // so that the client reads the answer instead of a reset.
    std::chrono::milliseconds lingerTime{2000};
};

class HttpServer {
public:
    HttpServer(const Router& router, HttpServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on the address; the port (a free one for 0), or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop; false when the listener could not run.
    bool Run();
    // From any thread, also before Run.
    void Stop();

    struct Connection;

private:
    using Clock = std::chrono::steady_clock;
    using ConnectionPtr = std::shared_ptr<Connection>;
    enum class After { KeepAlive, Linger, Close };
    struct Job {
        ConnectionPtr connection;
        size_t headEnd = 0;
        int refusal = 0;  // a head refused by the reader: answer this status
        std::string detail;
    };
    class Exchange;

    // The reactor thread.
    void Accept();
    void ReadHead(const ConnectionPtr& connection);
    // True when a whole head (or a refused one) went to the pool.
    bool ContinueHead(const ConnectionPtr& connection);
    void Discard(const ConnectionPtr& connection);
    // Reads what the socket holds (a bounded amount) into `take` until it answers false; then
    // waits for more, or drops the connection when the client closed it.
    void Drain(const ConnectionPtr& connection, const std::function<bool(std::string_view)>& take);
    void Arm(const ConnectionPtr& connection);
    void Remove(const ConnectionPtr& connection);
    void TakeReturned();
    void SweepTimeouts();
    void Dispatch(Job job);

    // The pool.
    void Work();
    void Serve(Job& job);
    // Hands a connection back to the reactor once its exchange ended.
    void Return(ConnectionPtr connection, After after);

    const Router& router_;
    HttpServerOptions options_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::unordered_map<int, ConnectionPtr> connections_;  // reactor thread only
    Clock::time_point lastSweep_{};

    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<Job> jobs_;
    bool poolStopping_ = false;
    std::vector<std::thread> workers_;

    std::mutex returnedMutex_;
    std::vector<std::pair<ConnectionPtr, After>> returned_;
};

}  // namespace studio
