/*
 * Runs HttpRequest against a real server in the same process and plays the engine's part by
 * running frame phases by hand. Transfers proceed on another thread, but a request becomes done on
 * the test thread, normally when Pump runs the async-completions phase. Handlers of LoopbackServer
 * run on server threads and share their records and release flag with the test under one mutex.
 * Each fixture test gets a fresh server, while HttpClient::Shared() is common to all of them, so
 * tests finish their requests before they end.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/engine/http/HttpRequest.h"

using engine::HttpErrorKind;
using engine::HttpRequest;

namespace {

// One frame's async-completions phase, after waiting (on the client, not a clock) for
// something to deliver. True once the request is done.
bool Pump(const HttpRequest& request, int maxFrames = 50) {
    // A phase may deliver some other request's completion, so one round is not always enough. A
    // request already done returns at once without running a phase.
    for (int frame = 0; frame < maxFrames && !request.IsDone(); ++frame) {
        engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(10));
        engine::RunFrameHooks(engine::FramePhase::AsyncCompletions);
    }
    return request.IsDone();
}

// A port on which nothing listens: bound once, then closed.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then reads back which it was, in network
    // byte order.
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A copy of what the server received, kept because httplib's request object does not outlive the
// handler.
struct Recorded {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
};

// A cpp-httplib server on a free 127.0.0.1 port, with the routes the tests use.
class LoopbackServer {
public:
    LoopbackServer() {
        server_.Get("/echo", [this](const auto& req, auto& res) { Echo(req, res); });
        server_.Post("/echo", [this](const auto& req, auto& res) { Echo(req, res); });
        server_.Put("/echo", [this](const auto& req, auto& res) { Echo(req, res); });
        // The captured digits become the status, so /status/404 answers 404. A 204 response must
        // not carry a body, so it gets none.
        server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            if (res.status != 204) res.set_content("status body", "text/plain");
        });
        server_.Get("/block", [this](const auto&, auto& res) {
            // Counted before blocking, so that WaitUntilEntered can return while the response is
            // still held back.
            Enter();
            WaitForRelease();
            res.set_content("late", "text/plain");
        });
        server_.Get("/progress", [this](const httplib::Request&, httplib::Response& res) {
            // Declares 2000 bytes and hands them out in two halves: offset 0 sends 1000 times 'a'
            // at once, offset 1000 waits for Release and then sends 1000 times 'b'. In between, a
            // client sees exactly half the body.
            res.set_content_provider(2000, "application/octet-stream", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= 1000) WaitForRelease();
                std::string part(1000, offset == 0 ? 'a' : 'b');
                return sink.write(part.data(), part.size());
            });
        });
        server_.Get("/to-same", [](const auto&, auto& res) { res.set_redirect("/echo", 302); });
        server_.Post("/see-other", [](const auto&, auto& res) { res.set_redirect("/echo", 303); });
        server_.Get("/to-other", [this](const auto&, auto& res) {
            // The test sets the target on its own thread while this runs on a server thread.
            std::lock_guard lock(mutex_);
            res.set_redirect(redirectTarget_, 307);
        });
        // One request per connection: an idle kept-alive connection would hold stop() back.
        server_.set_keep_alive_max_count(1);
        // Binding comes before the thread so that Url() has the real port as soon as the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    ~LoopbackServer() {
        // Handlers still blocked in /block or /progress must be let go first, or the server could
        // not finish and join() would hang. Stopping also has to wait until the server runs, since
        // stop() does nothing before that.
        Release();
        while (!server_.is_running()) std::this_thread::yield();
        server_.stop();
        thread_.join();
    }

    void SetRedirectTarget(std::string url) {
        std::lock_guard lock(mutex_);
        redirectTarget_ = std::move(url);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Returns a copy, so the caller can inspect it without the lock while server threads add more.
    std::vector<Recorded> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // The flag is never cleared: after this, later /block requests on the same server are answered
    // at once.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Blocks until a /block request is being served.
    void WaitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_ > 0; });
    }
    int Entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    void Echo(const httplib::Request& req, httplib::Response& res) {
        {
            // Recorded before the reply is filled in, so a test that sees its request answered
            // also finds it in Requests(). Only /echo records; the other routes leave no trace
            // there.
            std::lock_guard lock(mutex_);
            requests_.push_back({req.method, req.path, req.headers, req.body});
        }
        res.set_header("X-Reply", "yes");
        res.set_content("echo:" + req.body, "text/plain");
    }
    void Enter() {
        std::lock_guard lock(mutex_);
        ++entered_;
        changed_.notify_all();
    }
    void WaitForRelease() {
        std::unique_lock lock(mutex_);
        // The predicate makes a Release that came before the wait count as well.
        changed_.wait(lock, [this] { return released_; });
    }

    httplib::Server server_;
    int port_ = 0;
    // Started in the constructor's body, when the members below already exist, and joined in the
    // destructor's body, before they are destroyed.
    std::thread thread_;
    // Guards requests_, released_, entered_ and redirectTarget_. The condition variable signals
    // changes of released_ and entered_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Recorded> requests_;
    bool released_ = false;
    int entered_ = 0;
    std::string redirectTarget_;
};

// A new server per test means no recorded requests and unreleased routes at the start, which the
// tests on aborting and time-outs rely on.
class HttpRequestThreads : public ::testing::Test {
protected:
    LoopbackServer server;
};

// httplib::Headers compares names without regard to case, so the spelling on the wire does not
// matter.
bool HasHeader(const httplib::Headers& headers, const std::string& name) { return headers.find(name) != headers.end(); }

}  // namespace

TEST_F(HttpRequestThreads, RoundTripsSendExactlyTheCallersHeadersAndBody) {
    struct Case {
        const char* method;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // Non-ASCII text makes byte and character counts differ, here 21 bytes for 18 characters, so a
    // length counted in characters would cut the body short.
    const std::string utf8 = "{\"name\":\"h\xC3\xA9llo \xE2\x9C\x93\"}";
    const Case cases[] = {
        {"GET", "", {{"X-Kelvo-Bundle-Id", "com.example.album"}}},
        {"POST", utf8, {{"X-Kelvo-Game-User-Id-Token", "token-1"}}},
        {"POST", utf8, {{"Content-Type", "application/json"}, {"Accept", "application/json"}}},
        {"PUT", "plain", {}},
        {"PUT", "", {}},                                  // an empty upload still tells its length
        {"POST", std::string(2 * 1024 * 1024, 'x'), {}},  // large enough for curl to want "Expect"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.body.size()) + " bytes");
        auto request = HttpRequest::Create(c.method, server.Url("/echo"));
        request->SetBody(c.body);
        for (const auto& [name, value] : c.headers) request->SetRequestHeader(name, value);
        request->Send();
        ASSERT_TRUE(Pump(*request));

        EXPECT_EQ(request->ErrorKind(), HttpErrorKind::None) << request->Error();
        EXPECT_EQ(request->ResponseCode(), 200);
        EXPECT_EQ(request->Text(), "echo:" + c.body);
        EXPECT_EQ(request->GetResponseHeader("x-reply"), "yes");

        // Requests go out one after another, so the last record belongs to this case.
        auto recorded = server.Requests().back();
        EXPECT_EQ(recorded.method, c.method);
        EXPECT_EQ(recorded.body, c.body) << "the body's bytes as given";
        for (const auto& [name, value] : c.headers) {
            ASSERT_TRUE(HasHeader(recorded.headers, name)) << name;
            EXPECT_EQ(recorded.headers.find(name)->second, value);
        }
        // The expectation comes from the request's own headers: the third case sets Content-Type
        // and Accept and both must arrive, while the other cases must show neither, although curl
        // adds defaults for them when left alone.
        const bool callerContentType = request->GetRequestHeader("content-type").has_value();
        EXPECT_EQ(HasHeader(recorded.headers, "Content-Type"), callerContentType) << "no automatic Content-Type";
        EXPECT_EQ(HasHeader(recorded.headers, "Accept"), request->GetRequestHeader("Accept").has_value());
        EXPECT_FALSE(HasHeader(recorded.headers, "Expect"));
        if (std::string(c.method) != "GET") {
            EXPECT_TRUE(HasHeader(recorded.headers, "Content-Length"));
        }
    }
}

TEST_F(HttpRequestThreads, StatusesAndTransportFailuresHaveTheirOwnKinds) {
    struct Case {
        std::string url;
        HttpErrorKind kind;
        long code;
        std::string error;
    };
    // Gives a refused connection without leaving this machine.
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
    // A response of 400 or above counts as an error and keeps its code and body. Failures without
    // any response report code 0, and addresses the client cannot use end the same way as a
    // refused connection, through a completion and not an exception.
    const Case cases[] = {
        {server.Url("/status/200"), HttpErrorKind::None, 200, ""},
        {server.Url("/status/204"), HttpErrorKind::None, 204, ""},
        {server.Url("/status/302"), HttpErrorKind::None, 302, ""},  // no Location: nothing to follow
        {server.Url("/status/404"), HttpErrorKind::HttpStatus, 404, "HTTP/1.1 404 Not Found"},
        {server.Url("/status/500"), HttpErrorKind::HttpStatus, 500, "HTTP/1.1 500 Internal Server Error"},
        {closed, HttpErrorKind::Transport, 0, "Couldn't connect to server"},
        {"not an address", HttpErrorKind::Transport, 0, "Malformed or unsupported address"},
        {"ftp://127.0.0.1/file", HttpErrorKind::Transport, 0, "Malformed or unsupported address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = HttpRequest::Get(c.url);
        request->Send();
        ASSERT_TRUE(Pump(*request));
        EXPECT_EQ(request->ErrorKind(), c.kind);
        EXPECT_EQ(request->HasError(), c.kind != HttpErrorKind::None);
        EXPECT_EQ(request->ResponseCode(), c.code);
        EXPECT_EQ(request->Error(), c.error);
        if (c.kind == HttpErrorKind::HttpStatus) {
            EXPECT_EQ(request->Text(), "status body") << "error bodies are kept";
        }
    }
}

TEST_F(HttpRequestThreads, ATimeOutEndsARequestTheServerNeverAnswers) {
    // Nothing releases this route before the fixture's destructor, so the time-out is the only way
    // the request can end. No status line ever arrives, hence the code 0 below.
    auto request = HttpRequest::Get(server.Url("/block"));
    request->SetTimeout(1);
    request->Send();
    ASSERT_TRUE(Pump(*request));
    EXPECT_EQ(request->ErrorKind(), HttpErrorKind::Timeout);
    EXPECT_EQ(request->Error(), "Request timeout");
    EXPECT_EQ(request->ResponseCode(), 0);
}

TEST_F(HttpRequestThreads, AbortEndsTheRequestAsAborted) {
    // In flight: the server is already serving it.
    auto inFlight = HttpRequest::Get(server.Url("/block"));
    int calls = 0;
    inFlight->Send([&](HttpRequest& r) {
        ++calls;
        EXPECT_EQ(r.ErrorKind(), HttpErrorKind::Aborted);
    });
    // Without this wait the abort could come before the connection, which would test a different
    // path.
    server.WaitUntilEntered();
    inFlight->Abort();
    ASSERT_TRUE(Pump(*inFlight));
    EXPECT_EQ(inFlight->Error(), "Request aborted");
    EXPECT_EQ(inFlight->ResponseCode(), 0);
    inFlight->Abort();  // no effect once done
    // Checked after the second Abort, to show that it does not run the handler again.
    EXPECT_EQ(calls, 1);

    // Before sending: completes as aborted and never reaches the server.
    auto early = HttpRequest::Get(server.Url("/echo"));
    early->Abort();
    early->Send();
    ASSERT_TRUE(Pump(*early));
    EXPECT_EQ(early->ErrorKind(), HttpErrorKind::Aborted);
    // Meaningful because this request was aimed at /echo, the route that records; the earlier
    // /block request never shows up here.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpRequestThreads, CompletionRunsOnceOnTheMainThreadInTheCompletionsPhase) {
    // One address is answered and the other fails outright. Both must follow the same delivery
    // rule, so an early failure may not complete inside Send either.
    for (const std::string& url : {server.Url("/echo"), std::string("no address at all")}) {
        SCOPED_TRACE(url);
        auto request = HttpRequest::Get(url);
        int calls = 0;
        // A default id matches no running thread, so the comparison below also fails if the
        // handler never ran.
        std::thread::id handlerThread;
        request->Send([&](HttpRequest&) {
            ++calls;
            handlerThread = std::this_thread::get_id();
        });
        EXPECT_FALSE(request->IsDone()) << "never inside the call that sent it";
        EXPECT_EQ(calls, 0);

        // Makes sure a completion is ready before the other phases run; otherwise the request
        // would stay undone simply because the transfer was not over.
        ASSERT_TRUE(engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(10)));
        for (auto phase : {engine::FramePhase::Update, engine::FramePhase::MainThreadQueue, engine::FramePhase::Routines,
                           engine::FramePhase::EndOfFrame}) {
            engine::RunFrameHooks(phase);
        }
        EXPECT_FALSE(request->IsDone()) << "only the async-completions phase delivers";
        EXPECT_TRUE(request->keepWaiting());

        engine::RunFrameHooks(engine::FramePhase::AsyncCompletions);
        EXPECT_TRUE(request->IsDone());
        EXPECT_FALSE(request->keepWaiting());
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(handlerThread, std::this_thread::get_id());

        // A handler added once done runs in the next completions phase, not inside the call.
        int lateCalls = 0;
        request->OnCompleted([&](HttpRequest&) { ++lateCalls; });
        EXPECT_EQ(lateCalls, 0);
        // Runs more phases than needed, so that a handler called again in a later frame would show
        // as a count above 1.
        for (int frame = 0; frame < 3; ++frame) engine::RunFrameHooks(engine::FramePhase::AsyncCompletions);
        EXPECT_EQ(lateCalls, 1);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(HttpRequestThreads, AHandlerWhoseOwnerIsGoneDoesNotRun) {
    // Covers both ways of tying a handler to an owner, a Lifetime token and a shared_ptr, with a
    // live owner as the control.
    auto owner = std::make_unique<async::Lifetime>();
    auto sharedOwner = std::make_shared<int>(0);
    async::Lifetime stays;
    std::vector<std::string> ran;
    auto request = HttpRequest::Get(server.Url("/echo"));
    request->OnCompleted(owner->Token(), [&](HttpRequest&) { ran.push_back("destroyed owner"); });
    request->OnCompleted(sharedOwner, [&](HttpRequest&) { ran.push_back("released owner"); });
    request->OnCompleted(stays.Token(), [&](HttpRequest&) { ran.push_back("live owner"); });
    request->Send();
    // Owners go after Send but before any completions phase, so ownership has to be checked at
    // delivery and not only at registration. The request must not keep sharedOwner alive itself,
    // or that handler would still run.
    owner.reset();
    sharedOwner.reset();
    ASSERT_TRUE(Pump(*request));
    EXPECT_EQ(ran, (std::vector<std::string>{"live owner"}));
}

TEST_F(HttpRequestThreads, ProgressFollowsTheBodyAsItArrives) {
    // Signals the test thread when body bytes arrive on the transfer thread.
    class SignallingBuffer : public engine::DownloadHandlerBuffer {
    public:
        bool OnData(const std::uint8_t* data, std::size_t size) override {
            // The base class stores the bytes before the count is raised, so once the test sees
            // received reach 1000, the buffer holds them too.
            bool ok = DownloadHandlerBuffer::OnData(data, size);
            std::lock_guard lock(mutex);
            received += size;
            arrived.notify_all();
            return ok;
        }
        std::mutex mutex;
        std::condition_variable arrived;
        std::size_t received = 0;
    };
    auto buffer = std::make_shared<SignallingBuffer>();
    auto request = HttpRequest::Get(server.Url("/progress"));
    request->SetDownloadHandler(buffer);
    request->Send();
    EXPECT_EQ(request->DownloadProgress(), 0.0f);
    {
        std::unique_lock lock(buffer->mutex);
        // Bytes may arrive in several pieces, or before the wait begins, so the predicate looks at
        // the total and not at a single notification.
        ASSERT_TRUE(buffer->arrived.wait_for(lock, std::chrono::seconds(30), [&] { return buffer->received >= 1000; }));
    }
    EXPECT_EQ(request->DownloadedBytes(), 1000u);
    // The server now holds back the second half: 1000 of the announced 2000 bytes gives 0.5, and
    // the value cannot move until Release.
    EXPECT_FLOAT_EQ(request->DownloadProgress(), 0.5f);
    EXPECT_FALSE(request->IsDone());

    server.Release();
    ASSERT_TRUE(Pump(*request));
    EXPECT_EQ(request->DownloadProgress(), 1.0f);
    EXPECT_EQ(request->Data().size(), 2000u);
    EXPECT_EQ(request->Text(), std::string(1000, 'a') + std::string(1000, 'b'));
}

TEST_F(HttpRequestThreads, DownloadHandlersDecideWhatBecomesOfTheBody) {
    // Accepts every byte and then turns the transfer down at its end, the way a checksum test
    // would. FailureText becomes the request's error.
    class Refusing : public engine::IDownloadHandler {
    public:
        bool OnData(const std::uint8_t*, std::size_t) override { return true; }
        bool OnTransferEnd(bool received) override {
            sawReceived = received;
            return false;
        }
        std::string FailureText() const override { return "checksum mismatch"; }
        bool sawReceived = false;
    };
    struct Case {
        const char* name;
        std::shared_ptr<engine::IDownloadHandler> handler;
        HttpErrorKind kind;
        std::string error;
        std::string text;
    };
    auto refusing = std::make_shared<Refusing>();
    // The echoed body "echo:some body text" has 19 bytes, well above the limit of 4. A failed
    // request offers no text, even where the whole body had arrived. Without a handler the body is
    // dropped, yet the request succeeds.
    const Case cases[] = {
        {"buffer over its limit", std::make_shared<engine::DownloadHandlerBuffer>(4), HttpErrorKind::Transport,
         "response body larger than 4 bytes", ""},
        {"a failed check at the end", refusing, HttpErrorKind::Transport, "checksum mismatch", ""},
        {"no handler", nullptr, HttpErrorKind::None, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = HttpRequest::Post(server.Url("/echo"), "some body text");
        request->SetDownloadHandler(c.handler);
        request->Send();
        ASSERT_TRUE(Pump(*request));
        EXPECT_EQ(request->ErrorKind(), c.kind);
        EXPECT_EQ(request->Error(), c.error);
        EXPECT_EQ(request->Text(), c.text);
    }
    // Shows that the transfer itself was complete, so the failure came from the handler's verdict
    // alone.
    EXPECT_TRUE(refusing->sawReceived);
}

TEST_F(HttpRequestThreads, RedirectsKeepTheCallersHeadersOnlyWithinTheOrigin) {
    // The same host on another port is a different origin, so a second server is enough for the
    // cross-origin case.
    LoopbackServer other;
    server.SetRedirectTarget(other.Url("/echo"));

    auto send = [](const std::string& method, const std::string& url, int limit = 32) {
        auto request = HttpRequest::Create(method, url);
        request->SetRequestHeader("X-Kelvo-Game-User-Id-Token", "secret-token");
        request->SetRequestHeader("Content-Type", "application/json");
        if (method == "POST") request->SetBody("{}");
        request->SetRedirectLimit(limit);
        request->Send();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns
        // the request.
        EXPECT_TRUE(Pump(*request));
        return request;
    };

    auto same = send("GET", server.Url("/to-same"));
    EXPECT_EQ(same->ResponseCode(), 200);
    EXPECT_EQ(same->Text(), "echo:") << "the redirect's own body never reaches the handler";
    EXPECT_TRUE(HasHeader(server.Requests().back().headers, "X-Kelvo-Game-User-Id-Token"));

    auto cross = send("GET", server.Url("/to-other"));
    EXPECT_EQ(cross->ResponseCode(), 200);
    // Exactly one record, so back() below is the redirected request.
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_FALSE(HasHeader(other.Requests().back().headers, "X-Kelvo-Game-User-Id-Token"));
    // Not every header is withheld across origins: the token is dropped, but Content-Type, which
    // describes the content, still goes along.
    EXPECT_TRUE(HasHeader(other.Requests().back().headers, "Content-Type"));

    // A 303 answer turns the POST into a GET, and the "{}" body is dropped with it.
    auto seeOther = send("POST", server.Url("/see-other"));
    EXPECT_EQ(seeOther->ResponseCode(), 200);
    EXPECT_EQ(server.Requests().back().method, "GET");
    EXPECT_EQ(server.Requests().back().body, "");

    // With a limit of 0 the redirect response is itself the result: its code and Location can be
    // read, and it is not an error.
    auto notFollowed = send("GET", server.Url("/to-same"), 0);
    EXPECT_EQ(notFollowed->ResponseCode(), 302);
    EXPECT_EQ(notFollowed->ErrorKind(), HttpErrorKind::None);
    EXPECT_EQ(notFollowed->GetResponseHeader("Location"), "/echo");
}

TEST_F(HttpRequestThreads, AbortAllAndShutdownEndEveryRequestInFlight) {
    auto& client = engine::HttpClient::Shared();
    auto first = HttpRequest::Get(server.Url("/block"));
    auto second = HttpRequest::Get(server.Url("/block"));
    first->Send();
    second->Send();
    // Requests count from Send on, before any frame. The exact number needs the shared client to
    // be idle when the test starts.
    EXPECT_EQ(client.InFlightCount(), 2u);
    client.AbortAll();
    // Aborting everything still delivers through the completions phase, so frames are needed. The
    // first Pump may finish both requests; the second then returns at once.
    ASSERT_TRUE(Pump(*first));
    ASSERT_TRUE(Pump(*second));
    EXPECT_EQ(first->ErrorKind(), HttpErrorKind::Aborted);
    EXPECT_EQ(second->ErrorKind(), HttpErrorKind::Aborted);
    EXPECT_EQ(client.InFlightCount(), 0u);

    // Shutdown: no frame follows, so handlers do not run; the request still reads as ended.
    auto pending = HttpRequest::Get(server.Url("/block"));
    int calls = 0;
    pending->Send([&](HttpRequest&) { ++calls; });
    // Unlike AbortAll, this marks the request as done before it returns. The phase run below
    // proves the handler was discarded and not merely postponed.
    client.Shutdown();
    EXPECT_TRUE(pending->IsDone());
    EXPECT_EQ(pending->ErrorKind(), HttpErrorKind::Aborted);
    engine::RunFrameHooks(engine::FramePhase::AsyncCompletions);
    EXPECT_EQ(calls, 0);

    // The client starts again on the next request.
    auto after = HttpRequest::Get(server.Url("/echo"));
    after->Send();
    ASSERT_TRUE(Pump(*after));
    EXPECT_EQ(after->ResponseCode(), 200);
}

TEST_F(HttpRequestThreads, NothingOfARequestReachesTheLog) {
    // Must exist before the first request so that it sees everything logged while they run.
    engine::LogCapture capture;
    // One marker each for a header, the body and the query. /echo also sends the body back, so
    // response text is covered as well.
    const std::string secrets[] = {"header-secret-1", "body-secret-2", "query-secret-3"};
    for (const std::string& path : {std::string("/echo"), std::string("/status/500")}) {
        auto request = HttpRequest::Post(server.Url(path + "?key=" + secrets[2]), secrets[1]);
        request->SetRequestHeader("X-Kelvo-Game-User-Id-Token", secrets[0]);
        // Forces a log entry, which shows that the capture works; otherwise finding no secrets
        // would prove little. Two paths with one throw each give the count of 2.
        request->OnCompleted([](HttpRequest&) { throw std::runtime_error("handler failed"); });
        request->Send();
        ASSERT_TRUE(Pump(*request));
    }
    EXPECT_EQ(capture.Count("handler failed"), 2) << "a throwing handler is logged and contained";
    for (const auto& secret : secrets) EXPECT_FALSE(capture.Contains(secret)) << secret;
}

TEST_F(HttpRequestThreads, ARequestIsFrozenOnceSent) {
    auto request = HttpRequest::Get(server.Url("/echo"));
    request->Send();
    // Sending again and changing the request are refused from Send on, whether or not the transfer
    // has progressed.
    EXPECT_THROW(request->Send(), std::logic_error);
    EXPECT_THROW(request->SetRequestHeader("X-Late", "1"), std::logic_error);
    EXPECT_THROW(request->SetBody("late"), std::logic_error);
    EXPECT_THROW(request->SetTimeout(5), std::logic_error);
    // The refused calls must leave the request able to finish normally.
    ASSERT_TRUE(Pump(*request));
}

TEST(HttpRequest, MalformedMethodsHeadersAndLimitsAreRefused) {
    // Never sent, so no server or fixture is needed and the address is not contacted.
    auto request = HttpRequest::Get("http://127.0.0.1:1/");
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // All calls act on the same request, so the checks after the loop can show that a refused call
    // left nothing behind. A line break in a value would start a new header line on the wire. The
    // NUL case passes its length, 4, because a plain literal would end at the NUL and become the
    // valid value "1".
    const Case cases[] = {
        {"method with a space", [&] { request->SetMethod("GE T"); }},
        {"empty method", [&] { request->SetMethod(""); }},
        {"header name with a colon", [&] { request->SetRequestHeader("X-A:", "1"); }},
        {"empty header name", [&] { request->SetRequestHeader("", "1"); }},
        {"value with CR LF", [&] { request->SetRequestHeader("X-A", "1\r\nX-Injected: 2"); }},
        {"value with LF", [&] { request->SetRequestHeader("X-A", "1\nX-Injected: 2"); }},
        {"value with NUL", [&] { request->SetRequestHeader("X-A", std::string("1\0 2", 4)); }},
        {"negative time-out", [&] { request->SetTimeout(-1); }},
        {"negative redirect limit", [&] { request->SetRedirectLimit(-1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), std::invalid_argument);
    }
    EXPECT_TRUE(request->RequestHeaders().empty());
    EXPECT_EQ(request->Method(), "GET");

    // A header set twice keeps one entry (names compare case-insensitively), in first place.
    request->SetRequestHeader("X-Token", "a");
    request->SetRequestHeader("Accept", "application/json");
    // Replaces the value of "X-Token" where it stands: the list goes from X-Token=a, Accept to the
    // same two entries with b in first place.
    request->SetRequestHeader("x-token", "b");
    ASSERT_EQ(request->RequestHeaders().size(), 2u);
    EXPECT_EQ(request->RequestHeaders()[0].second, "b");
    EXPECT_EQ(request->GetRequestHeader("X-TOKEN"), "b");
}
