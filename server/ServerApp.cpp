/*
 * Builds the server's parts in order of dependence, registers their routes and runs the HTTP
 * server. The constructor does all the wiring and ends with Configure; Bind must come before Run,
 * as it obtains the port and completes the base URL.
 */
#include "ServerApp.h"

#include "Http.h"
#include "Log.h"

#include <random>

namespace studio {

ServerApp::ServerApp(const ServerOptions& options) : options_(options), router_(faults_) {
    if (options_.frozenClock) clock_.Freeze();
    signer_ = std::make_unique<TokenSigner>(TokenSigner::Load(options_.signingKeyFile, options_.dataDir));
    database_ = std::make_unique<Database>(options_.dataDir + "/studio.db");
    {
        // The saved clock offset is restored before any service is built. The inner block closes
        // the session, and with it the lock, before the services below use the database.
        auto session = database_->Open();
        auto offset = session.Prepare("SELECT value FROM counters WHERE name = 'clock_offset'");
        if (offset.Step()) clock_.SetOffset(offset.Int(0));
    }
    std::string content = options_.contentDir;
    catalogue_ = std::make_unique<Catalogue>(Catalogue::Load(content.empty() ? "" : content + "/catalogue.json"));

    // A given seed makes the random stream repeatable; otherwise each start gets its own.
    uint64_t seed = options_.seed ? *options_.seed : std::random_device{}();
    identity_ = std::make_unique<IdentityService>(*database_, *signer_, clock_, options_.idTokenSeconds);
    auth_ = std::make_unique<RequestAuth>(*identity_, *database_);
    social_ = std::make_unique<SocialService>(*database_, clock_, baseUrl_);
    std::string users = options_.socialUsersFile;
    // A users file named in the options wins over the one in the content directory.
    if (users.empty() && !content.empty()) users = content + "/social-users.json";
    if (!users.empty()) social_->LoadUsers(users);
    studioAuth_ = std::make_unique<StudioAuthApi>(*database_, *identity_, *social_, clock_);
    inventory_ = std::make_unique<InventoryService>(*database_, *auth_, *catalogue_, clock_, options_.freePackSeconds, seed);
    content_ = std::make_unique<ContentService>(content, *auth_, *signer_, baseUrl_, options_.gameBuildKey);
    content_->LoadRemoteConfig();
    push_ = std::make_unique<PushService>(*database_, *auth_, clock_);
    storage_ = std::make_unique<StorageService>(*database_, *identity_, *signer_, clock_, baseUrl_, options_.dataDir,
                                                options_.storageMaxBytes);
    // Without this option testAdmin_ stays null and Configure adds no routes for it.
    if (options_.testAdmin) {
        testAdmin_ = std::make_unique<TestAdmin>(faults_, clock_, *database_, *inventory_, *push_, *content_);
    }
    if (content.empty()) Log::Warning("no --content-dir: no bundles, adverts configuration or catalogue");
    Configure();
}

ServerApp::~ServerApp() { Stop(); }

// The order counts where patterns overlap, since the router takes the first match.
void ServerApp::Configure() {
    identity_->Register(router_);
    social_->Register(router_);
    studioAuth_->Register(router_);
    inventory_->Register(router_);
    content_->Register(router_);
    push_->Register(router_);
    storage_->Register(router_);
    if (testAdmin_) testAdmin_->Register(router_);

    HttpServerOptions http;
    http.threads = options_.threads;
    // The local variable http does not hide the namespace here, because a name before :: is looked
    // up only among namespaces and types.
    http.maxBody = http::MAX_JSON_BODY;
    http.maxStreamedBody = options_.storageMaxBytes;
    server_ = std::make_unique<HttpServer>(router_, http);
}

int ServerApp::Bind() {
    int port = server_->Bind("127.0.0.1", options_.port);
    // Uses the port that was bound, not the one requested, and leaves the URL alone on failure.
    if (port > 0) baseUrl_ = "http://127.0.0.1:" + std::to_string(port);
    return port;
}

bool ServerApp::Run() { return server_->Run(); }

// The destructor calls this again after an explicit stop, so both calls must tolerate being
// repeated.
void ServerApp::Stop() {
    faults_.Stop();
    if (server_) server_->Stop();
}

}  // namespace studio
