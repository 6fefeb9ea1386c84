#include "ServerApp.h"

#include "Http.h"
#include "Log.h"

#include <random>

namespace studio {

namespace {

const char* CodeFor(int status) {
    switch (status) {
        case 400:
            return "invalid-argument";
        case 401:
            return "unauthenticated";
        case 403:
            return "forbidden";
        case 404:
            return "not-found";
        case 409:
            return "conflict";
        case 413:
            return "payload-too-large";
        case 503:
            return "unavailable";
        default:
            return status >= 500 ? "internal" : "invalid-argument";
    }
}

}  // namespace

ServerApp::ServerApp(const ServerOptions& options) : options_(options), router_(server_, faults_) {
    if (options_.frozenClock) clock_.Freeze();
    signer_ = std::make_unique<TokenSigner>(TokenSigner::Load(options_.signingKeyFile, options_.dataDir));
    database_ = std::make_unique<Database>(options_.dataDir + "/studio.db");
    {
        auto session = database_->Open();
        auto offset = session.Prepare("SELECT value FROM counters WHERE name = 'clock_offset'");
        if (offset.Step()) clock_.SetOffset(offset.Int(0));
    }
    std::string content = options_.contentDir;
    catalogue_ = std::make_unique<Catalogue>(Catalogue::Load(content.empty() ? "" : content + "/catalogue.json"));

    uint64_t seed = options_.seed ? *options_.seed : std::random_device{}();
    identity_ = std::make_unique<IdentityService>(*database_, *signer_, clock_, options_.idTokenSeconds);
    auth_ = std::make_unique<RequestAuth>(*identity_, *database_);
    social_ = std::make_unique<SocialService>(*database_, clock_, baseUrl_);
    std::string users = options_.socialUsersFile;
    if (users.empty() && !content.empty()) users = content + "/social-users.json";
    if (!users.empty()) social_->LoadUsers(users);
    studioAuth_ = std::make_unique<StudioAuthApi>(*database_, *identity_, *social_, clock_);
    inventory_ = std::make_unique<InventoryService>(*database_, *auth_, *catalogue_, clock_, options_.freePackSeconds, seed);
    content_ = std::make_unique<ContentService>(content, *auth_, *signer_, baseUrl_, options_.gameBuildKey);
    content_->LoadRemoteConfig();
    push_ = std::make_unique<PushService>(*database_, *auth_, clock_);
    storage_ = std::make_unique<StorageService>(*database_, *identity_, *signer_, clock_, baseUrl_, options_.dataDir,
                                                options_.storageMaxBytes);
    if (options_.testAdmin) {
        testAdmin_ = std::make_unique<TestAdmin>(faults_, clock_, *database_, *inventory_, *push_, *content_);
    }
    if (content.empty()) Log::Warning("no --content-dir: no bundles, adverts configuration or catalogue");
    Configure();
}

ServerApp::~ServerApp() { Stop(); }

void ServerApp::Configure() {
    int threads = options_.threads;
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server_.set_payload_max_length(static_cast<size_t>(options_.storageMaxBytes));
    server_.set_keep_alive_max_count(1000);
    // Errors that httplib makes itself (no route, body over the cap) get the same JSON body.
    server_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        http::SendError(res, res.status, CodeFor(res.status),
                        res.status == 404 ? "unknown path" : http::ReasonPhrase(res.status));
        return httplib::Server::HandlerResponse::Handled;
    }));
    server_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown failure";
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {}
        Log::Error("failure in " + req.method + " " + req.path + ": " + what);
        http::SendError(res, 500, "internal", "the server failed on this request");
    });
    // Paths only: queries may carry download signatures, and headers and bodies carry tokens.
    server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        Log::Debug(req.method + " " + req.path + " -> " + std::to_string(res.status));
    });

    identity_->Register(router_);
    social_->Register(router_);
    studioAuth_->Register(router_);
    inventory_->Register(router_);
    content_->Register(router_);
    push_->Register(router_);
    storage_->Register(router_);
    if (testAdmin_) testAdmin_->Register(server_);
}

int ServerApp::Bind() {
    int port = options_.port;
    if (port == 0) {
        port = server_.bind_to_any_port("127.0.0.1");
    } else if (!server_.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port > 0) baseUrl_ = "http://127.0.0.1:" + std::to_string(port);
    return port;
}

bool ServerApp::Run() { return server_.listen_after_bind(); }

bool ServerApp::Listening() const { return server_.is_running(); }

void ServerApp::Stop() {
    faults_.Stop();
    server_.stop();
}

}  // namespace studio
