#pragma once
// Shared bits of the accounts tests: frames pumped until something holds (waiting between
// frames on the HTTP client and the worker pool, never on a clock), a recording proxy in front
// of the studio server's authentication API, promise watchers, and the fixture that points the
// build configuration and the identity stand-in at a fresh server.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/BuildConfig.h"
#include "platform/async/Promise.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/sdk/firebase/FirebaseApp.h"
#include "platform/sdk/firebase/FirebaseAuth.h"
#include "support/StudioServer.h"

namespace authtest {

// Steps frames until the condition holds, at most maxFrames. Before each frame the worker pool
// finishes what it holds and, while more requests are in flight than `heldRequests` (requests
// the test keeps unanswered on purpose), the HTTP client is waited on for a completion.
inline bool PumpUntil(engine::testing::HeadlessEngine& h, const std::function<bool()>& done, int maxFrames = 300,
                      std::size_t heldRequests = 0) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        async::WorkerPool::Shared().WaitIdle();
        if (done()) return true;
        if (engine::HttpClient::Shared().InFlightCount() > heldRequests) {
            engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(30));
        }
        h.Step();
    }
    async::WorkerPool::Shared().WaitIdle();
    return done();
}

// Steps frames until nothing is left to happen but the held requests: no worker busy, nothing
// queued for the main thread, no other request in flight, over two frames in a row.
inline bool PumpUntilQuiet(engine::testing::HeadlessEngine& h, std::size_t heldRequests, int maxFrames = 300) {
    int quietFrames = 0;
    return PumpUntil(
        h,
        [&] {
            bool quiet =
                engine::MainThreadQueue::PendingCount() == 0 && engine::HttpClient::Shared().InFlightCount() <= heldRequests;
            quietFrames = quiet ? quietFrames + 1 : 0;
            return quietFrames >= 2;
        },
        maxFrames, heldRequests);
}

inline std::string MessageOf(const std::exception_ptr& error) { return engine::ExceptionText(error); }

// What became of a promise, and on which thread.
struct Outcome {
    std::atomic<bool> settled{false};
    bool resolved = false;
    std::exception_ptr error;
    std::thread::id thread;

    bool Settled() const { return settled.load(); }
    std::string Message() const { return MessageOf(error); }
};

inline std::shared_ptr<Outcome> Watch(const async::Promise<void>& promise) {
    auto outcome = std::make_shared<Outcome>();
    promise.Then(
        [outcome] {
            outcome->resolved = true;
            outcome->thread = std::this_thread::get_id();
            outcome->settled.store(true);
        },
        [outcome](const std::exception_ptr& error) {
            outcome->error = error;
            outcome->thread = std::this_thread::get_id();
            outcome->settled.store(true);
        });
    return outcome;
}

// Sits in front of the studio server: records every request, forwards it, and lets a test
// answer some requests itself or hold the user lookups until it releases them.
class AuthServerProxy {
public:
    struct Seen {
        std::string method;
        std::string path;  // with the query
        httplib::Headers headers;
        std::string body;

        std::optional<std::string> Header(const std::string& name) const {
            auto found = headers.find(name);
            if (found == headers.end()) return std::nullopt;
            return found->second;
        }
    };
    // Answers the request itself when it returns true.
    using Answer = std::function<bool(const httplib::Request& request, httplib::Response& response)>;

    // upstream: "http://127.0.0.1:PORT".
    explicit AuthServerProxy(const std::string& upstream) : upstreamPort_(std::stoi(upstream.substr(upstream.rfind(':') + 1))) {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~AuthServerProxy() {
        ReleaseLookups();
        server_.stop();
        thread_.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Tried before forwarding, newest first; cleared by ClearAnswers.
    void AddAnswer(Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.insert(answers_.begin(), std::move(answer));
    }
    void ClearAnswers() {
        std::lock_guard lock(mutex_);
        answers_.clear();
    }
    // A fixed answer for the next request of that method whose path starts with the prefix.
    void AnswerOnce(std::string method, std::string pathPrefix, int status, std::string body) {
        auto used = std::make_shared<bool>(false);
        AddAnswer([=](const httplib::Request& req, httplib::Response& res) {
            if (*used || req.method != method || req.path.rfind(pathPrefix, 0) != 0) return false;
            *used = true;
            res.status = status;
            res.set_content(body, "application/json");
            return true;
        });
    }

    void HoldLookups() {
        std::lock_guard lock(mutex_);
        holdLookups_ = true;
    }
    void ReleaseLookups() {
        {
            std::lock_guard lock(mutex_);
            holdLookups_ = false;
        }
        released_.notify_all();
    }

    std::vector<Seen> Requests(const std::string& method = "", const std::string& pathPart = "") const {
        std::lock_guard lock(mutex_);
        std::vector<Seen> out;
        for (const auto& seen : seen_) {
            if (!method.empty() && seen.method != method) continue;
            if (!pathPart.empty() && seen.path.find(pathPart) == std::string::npos) continue;
            out.push_back(seen);
        }
        return out;
    }
    // Every "token" member of the answers given so far (custom sign-in tokens).
    std::vector<std::string> AnsweredTokens() const {
        std::lock_guard lock(mutex_);
        return tokens_;
    }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        // The target as it was sent: path and query still percent-encoded.
        const std::string path = req.target;
        {
            std::unique_lock lock(mutex_);
            seen_.push_back(Seen{req.method, path, req.headers, req.body});
            if (req.method == "GET" && req.path == "/auth/v3/users") {
                released_.wait(lock, [this] { return !holdLookups_; });
            }
            // Under the lock: answers keep state of their own.
            for (auto& answer : answers_) {
                if (answer(req, res)) return;
            }
        }
        // Host and port given apart: the address form would parse through a regular expression
        // shared by every client.
        httplib::Client upstream("127.0.0.1", upstreamPort_);
        upstream.set_keep_alive(false);
        httplib::Headers headers;
        for (const auto& [name, value] : req.headers) {
            if (name.rfind("X-", 0) == 0 || name == "Accept") headers.emplace(name, value);
        }
        httplib::Result result =
            req.method == "GET" ? upstream.Get(path, headers) : upstream.Post(path, headers, req.body, "application/json");
        if (!result) {
            res.status = 502;
            return;
        }
        res.status = result->status;
        res.set_content(result->body, "application/json");
        auto json = nlohmann::json::parse(result->body, nullptr, false);
        if (json.is_object() && json.contains("token") && json["token"].is_string()) {
            std::lock_guard lock(mutex_);
            tokens_.push_back(json["token"].get<std::string>());
        }
    }

    int upstreamPort_ = 0;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holdLookups_ = false;
    std::vector<Answer> answers_;
    std::vector<Seen> seen_;
    std::vector<std::string> tokens_;
};

// A fresh studio server per test, the authentication API reached through the proxy (both
// studio-server addresses), the identity service reached directly.
class AuthServerTest : public ::testing::Test {
protected:
    explicit AuthServerTest(testsupport::StudioServerOptions options = {})
        : server(std::move(options)), proxy(server.BaseUrl()) {}

    void SetUp() override {
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(
            nlohmann::json{{"productionServerAddress", proxy.Url()}, {"developmentServerAddress", proxy.Url()}})));
        firebase::auth::FirebaseAuth::SetServiceAddress(server.BaseUrl());
    }
    // Workers end and connections close while the proxy and the server still live, so both stop
    // at once.
    void TearDown() override {
        proxy.ReleaseLookups();
        async::WorkerPool::Shared().WaitIdle();
        engine::HttpClient::Shared().Shutdown();
    }

    bool Pump(const std::function<bool()>& done, int maxFrames = 300) { return PumpUntil(h, done, maxFrames); }
    bool Settle(const std::shared_ptr<Outcome>& outcome) {
        return Pump([&] { return outcome->Settled(); });
    }

    // Identity-service calls of the test itself.
    nlohmann::json Identity(const std::string& project, const std::string& action, const nlohmann::json& body) {
        auto client = server.Client();
        auto result = client.Post("/identity/v1/projects/" + project + "/" + action, body.dump(), "application/json");
        if (!result) return nlohmann::json{{"status", 0}};
        auto json = nlohmann::json::parse(result->body, nullptr, false);
        if (!json.is_object()) json = nlohmann::json::object();
        json["status"] = result->status;
        return json;
    }
    // The user an identity token names at the service, or nothing when it refuses the token.
    std::optional<std::string> UidOfToken(const std::string& project, const std::string& idToken) {
        auto client = server.Client();
        auto result = client.Get("/identity/v1/projects/" + project + "/accounts/me", {{"Authorization", "Bearer " + idToken}});
        if (!result || result->status != 200) return std::nullopt;
        return nlohmann::json::parse(result->body).at("uid").get<std::string>();
    }

    engine::LogCapture log;
    testsupport::StudioServer server;
    AuthServerProxy proxy;
    engine::testing::HeadlessEngine h;
};

}  // namespace authtest
