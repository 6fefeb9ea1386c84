/*
 * Runs request building, sending and failure reporting, and the connectivity probe, against an
 * HTTP server living in the same process. Tests that send something create the headless engine
 * first, then the server, and step frames until the transfer has ended; the server's record of the
 * last echo request is then compared with what was sent. Build configuration, probe state and HTTP
 * client are shared by the whole process, so a test that replaces the configuration sets it back
 * to null at its end. Server handlers run on other threads, hence the mutex around the record and
 * the atomic hit count.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "frame/BuildConfig.h"
#include "frame/Utils.h"
#include "frame/WebRequests.h"
#include "platform/engine/Application.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"

using kl::WebRequests;

namespace {

// A loopback server that records what reached it.
class Loopback {
public:
    Loopback() {
        // The optional prefix lets one handler serve both the bare path and the two addresses
        // LoopbackConfig hands out. The recorded path keeps the prefix, which shows which address
        // a request used.
        server_.Get(R"((/prod|/dev)?/echo)", [this](const httplib::Request& req, httplib::Response& res) { Record(req, res); });
        server_.Post(R"((/prod|/dev)?/echo)", [this](const httplib::Request& req, httplib::Response& res) { Record(req, res); });
        // The captured digits become the answer's status: /status/404 answers 404. These requests
        // count as hits but leave the recorded headers, body, method and path as they were.
        server_.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.status = std::stoi(req.matches[1]);
        });
        // One request per connection: a kept-alive connection would hold the server's stop.
        server_.set_keep_alive_max_count(1);
        // Binding on this thread, before the listener starts, means the port is known to Url()
        // once the constructor returns. The system picks a free one.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The constructor then spins until the server runs. A stop() issued before that could be
        // missed, and the destructor's join would never return.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    // The order matters: stop() makes the listener return, and only then can the join finish.
    ~Loopback() {
        server_.stop();
        thread_.join();
    }
    // Nothing is put between port and path, so a path needs its own leading slash; an empty one
    // gives the bare address.
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Takes the mutex itself, so a caller must not already hold it. The "(none)" result tells an
    // absent header from an empty one.
    std::string Header(const std::string& name) {
        std::lock_guard lock(mutex);
        auto found = headers.find(name);
        return found == headers.end() ? std::string("(none)") : found->second;
    }

    std::atomic<int> hits{0};
    // Guards the four fields below, which describe the last echo request only.
    std::mutex mutex;
    std::string path;
    httplib::Headers headers;
    std::string body;
    std::string method;

private:
    // Everything is stored before the handler returns and the answer goes out, so a client that
    // has seen the answer finds the record complete.
    void Record(const httplib::Request& req, httplib::Response& res) {
        ++hits;
        {
            std::lock_guard lock(mutex);
            headers = req.headers;
            body = req.body;
            method = req.method;
            path = req.path;
        }
        res.set_content("{\"ok\":true}", "application/json");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// A configuration whose addresses point at the loopback server.
struct LoopbackConfig {
    explicit LoopbackConfig(const Loopback& server, const std::string& probePath = "/status/204") {
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(
            kl::BuildConfig::FromJson(nlohmann::json{{"productionServerAddress", server.Url("/prod")},
                                                     {"developmentServerAddress", server.Url("/dev")},
                                                     {"internetProbeAddress", server.Url(probePath)}})));
        // Drops what an earlier probe learned, so a result from another address cannot answer for
        // this one.
        kl::Utils::ResetInternetProbe();
    }
    ~LoopbackConfig() {
        kl::BuildConfig::SetCurrent(nullptr);
        kl::Utils::ResetInternetProbe();
    }
};

// Frames until the request is done; between frames it waits on the HTTP client, not a clock.
bool FinishRequest(engine::testing::HeadlessEngine& h, const engine::HttpRequest& request) {
    // The bound of 50 frames turns a request that never ends into a false result instead of an
    // endless loop.
    for (int frame = 0; frame < 50 && !request.IsDone(); ++frame) {
        engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(10));
        h.Step();
    }
    return request.IsDone();
}

}  // namespace

TEST(WebRequests, BaseHeadersAndServerAddresses) {
    engine::testing::HeadlessEngine h;
    const auto& base = WebRequests::baseHeader();
    // With the size fixed at three, the lookups below describe the whole map; an extra default
    // header would fail here.
    ASSERT_EQ(base.size(), 3u);
    EXPECT_EQ(base.at("Content-Type"), "application/json");
    EXPECT_EQ(base.at("Accept"), "application/json");
    EXPECT_EQ(base.at("X-Kelvo-Bundle-Id"), engine::Application::identifier());

    // Different hosts make the flag's choice visible: false gives production, true gives
    // development.
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(nlohmann::json{
        {"productionServerAddress", "https://prod.example"}, {"developmentServerAddress", "https://dev.example"}})));
    EXPECT_EQ(WebRequests::GenerateKLServerUrl("/lumbra/v1/inventories", false), "https://prod.example/lumbra/v1/inventories");
    EXPECT_EQ(WebRequests::GenerateKLServerUrl("/x?y=1", true), "https://dev.example/x?y=1");
    EXPECT_EQ(WebRequests::GetKLServerUrl(true), "https://dev.example");
    // The override wins over the configured development address, although the configuration still
    // names it.
    kl::BuildConfig::SetServerAddressOverride("http://127.0.0.1:9000");
    EXPECT_EQ(WebRequests::GenerateKLServerUrl("/a", true), "http://127.0.0.1:9000/a");
    kl::BuildConfig::ClearServerAddressOverride();
    kl::BuildConfig::SetCurrent(nullptr);
}

TEST(WebRequests, PathValuesAreEncodedSoTheyCannotChangeThePath) {
    // Only the values are encoded, so the template's own ? and & survive. An empty value adds
    // nothing: {0}{1} becomes just album_1.
    EXPECT_EQ(WebRequests::FormatPath("/dlc/v1/dlcs/{0}{1}/download?store={2}&scale-suffix=default", "album_1", "", "google"),
              "/dlc/v1/dlcs/album_1/download?store=google&scale-suffix=default");
    // The slash turns into %2F, so "../owned" stays a single path segment and cannot climb out of
    // items/; ?, = and & likewise cannot start or extend a query.
    EXPECT_EQ(WebRequests::FormatPath("/lumbra/v1/inventories/pack/items/{0}/actions/open-pack", "../owned?x=1&y"),
              "/lumbra/v1/inventories/pack/items/..%2Fowned%3Fx%3D1%26y/actions/open-pack");
    EXPECT_EQ(WebRequests::FormatPath("/items/{0}", 42), "/items/42");
}

TEST(WebRequestsThreads, GetAndPostCarryExactlyTheCallersHeadersAndUtf8Body) {
    engine::testing::HeadlessEngine h;
    Loopback server;
    LoopbackConfig config(server);

    auto headers = WebRequests::baseHeader();
    headers["X-Kelvo-Game-Version"] = "3";
    int calls = 0;
    // Stays true until the send call returns, so a handler run from inside that call would fail
    // its check.
    bool insideSend = true;
    std::thread::id handlerThread;
    auto op = WebRequests::PostRequestKLServer(
        "/echo", "{\"name\":\"J\u00fcrgen \u20ac\"}", headers,
        [&](engine::HttpRequest& done) {
            ++calls;
            EXPECT_FALSE(insideSend);
            handlerThread = std::this_thread::get_id();
            EXPECT_FALSE(WebRequests::HasError(done));
            EXPECT_EQ(done.Text(), "{\"ok\":true}");
        },
        false, 30);
    insideSend = false;
    ASSERT_TRUE(FinishRequest(h, *op));
    // Two further frames give a wrongly repeated handler call the chance to show in the count.
    h.Step(2);
    EXPECT_EQ(calls, 1);
    // The handler must run on the thread that steps the engine, not on a transfer thread.
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(server.Header("X-Kelvo-Game-Version"), "3");
    EXPECT_EQ(server.Header("Content-Type"), "application/json");
    EXPECT_EQ(server.Header("X-Kelvo-Bundle-Id"), engine::Application::identifier());
    {
        std::lock_guard lock(server.mutex);
        EXPECT_EQ(server.method, "POST");
        EXPECT_EQ(server.path, "/prod/echo");
        // The expected text is spelled as raw UTF-8 bytes: C3 BC for the u with umlaut, E2 82 AC
        // for the euro sign.
        EXPECT_EQ(server.body, "{\"name\":\"J\xC3\xBCrgen \xE2\x82\xAC\"}");
    }

    // A GET with no headers of ours sends none of the base ones.
    auto get = WebRequests::GetRequest(server.Url("/echo"), {}, nullptr, 10);
    ASSERT_TRUE(FinishRequest(h, *get));
    // Each echo replaces the recorded headers as a whole, so nothing from the earlier POST can
    // appear here.
    EXPECT_EQ(server.Header("X-Kelvo-Bundle-Id"), "(none)");
    EXPECT_EQ(server.Header("Content-Type"), "(none)");
    // Locked only after the Header() calls, which lock the same non-recursive mutex.
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.method, "GET");
}

TEST(WebRequestsThreads, FailuresAreVisibleOnlyThroughTheRequest) {
    engine::testing::HeadlessEngine h;
    Loopback server;
    auto notFound = WebRequests::GetRequest(server.Url("/status/404"), {}, nullptr, 10);
    ASSERT_TRUE(FinishRequest(h, *notFound));
    EXPECT_TRUE(WebRequests::HasError(*notFound));
    EXPECT_EQ(notFound->ResponseCode(), 404);
}

TEST(WebRequestsThreads, AHandlerBoundToAGoneOwnerDoesNotRun) {
    engine::testing::HeadlessEngine h;
    Loopback server;
    bool ran = false;
    auto owner = std::make_shared<int>(0);
    auto op = WebRequests::GetRequest(
        server.Url("/echo"), {}, [&](engine::HttpRequest&) { ran = true; }, 10, owner);
    // The owner goes away after the send but before any frame is stepped. The request still
    // finishes; only its handler is skipped.
    owner.reset();
    ASSERT_TRUE(FinishRequest(h, *op));
    h.Step(2);
    EXPECT_FALSE(ran);
}

TEST(WebRequestsThreads, InternetProbeIsThrottledAndNeverBlocks) {
    struct Case {
        const char* path;
        bool online;
    };
    // Any of the tried 2xx codes means online, not just 204; a server that answers with 500 counts
    // as offline.
    const Case cases[] = {{"/status/204", true}, {"/status/299", true}, {"/status/200", true}, {"/status/500", false}};
    for (const auto& c : cases) {
        engine::testing::HeadlessEngine h;
        Loopback server;
        LoopbackConfig config(server, c.path);
        // Probes start in the next frame's main-thread queue; then the transfer runs.
        auto probe = [&] {
            h.Step();
            // The probe hands out no request object to wait on, so the client's in-flight count
            // tells when it has ended.
            for (int frame = 0; frame < 50 && engine::HttpClient::Shared().InFlightCount() > 0; ++frame) {
                engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(10));
                h.Step();
            }
        };
        // This call also asks for the probe, whose result only later calls can return.
        EXPECT_FALSE(kl::Utils::CheckInternetConnection());  // nothing known yet, and no wait
        probe();
        EXPECT_EQ(server.hits.load(), 1);
        EXPECT_EQ(kl::Utils::CheckInternetConnection(), c.online) << c.path;
        probe();
        EXPECT_EQ(server.hits.load(), 1) << "a second probe within a second";

        // The engine's clock is moved by hand, so the one-second throttle expires without a real
        // wait.
        h.clock().Advance(std::chrono::milliseconds(1100));
        kl::Utils::CheckInternetConnection();
        probe();
        EXPECT_EQ(server.hits.load(), 2);
    }
}

TEST(WebRequestsThreads, ProbeOfANonAnsweringAddressIsOffline) {
    engine::testing::HeadlessEngine h;
    int port = 0;
    {
        // The server lives only for this block, which yields a port that was just in use and has
        // no listener afterwards.
        Loopback gone;
        // Cutting the fixed prefix off the bare address leaves only the port's digits for stoi.
        port = std::stoi(gone.Url("").substr(std::string("http://127.0.0.1:").size()));
    }
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(
        kl::BuildConfig::FromJson(nlohmann::json{{"internetProbeAddress", "http://127.0.0.1:" + std::to_string(port) + "/"}})));
    kl::Utils::ResetInternetProbe();
    kl::Utils::CheckInternetConnection();
    h.Step();
    for (int frame = 0; frame < 50 && engine::HttpClient::Shared().InFlightCount() > 0; ++frame) {
        engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(10));
        h.Step();
    }
    EXPECT_FALSE(kl::Utils::CheckInternetConnection());
    kl::BuildConfig::SetCurrent(nullptr);
    kl::Utils::ResetInternetProbe();
}
