#pragma once
// One running server: the state, the services on their routes, and the HTTP listener.

#include "Catalogue.h"
#include "Clock.h"
#include "ContentService.h"
#include "Database.h"
#include "FaultSwitches.h"
#include "HttpServer.h"
#include "IdentityService.h"
#include "InventoryService.h"
#include "PushService.h"
#include "RequestAuth.h"
#include "Router.h"
#include "ServerOptions.h"
#include "SocialService.h"
#include "StorageService.h"
#include "StudioAuthApi.h"
#include "TestAdmin.h"
#include "TokenSigner.h"

#include <memory>
#include <string>

namespace studio {

class ServerApp {
public:
    // Opens the state and reads the content; throws with a readable message on failure.
    explicit ServerApp(const ServerOptions& options);
    ~ServerApp();

    // Binds 127.0.0.1 and gives the port; -1 on failure.
    int Bind();
    // Serves until Stop; false when the listener failed.
    bool Run();
    // True from the moment Run's listener takes connections; a Stop before then is lost.
    // From any thread.
    void Stop();

private:
    void Configure();

    ServerOptions options_;
    std::string baseUrl_;
    Clock clock_;
    std::unique_ptr<TokenSigner> signer_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<Catalogue> catalogue_;
    FaultSwitches faults_;
    Router router_;
    std::unique_ptr<IdentityService> identity_;
    std::unique_ptr<RequestAuth> auth_;
    std::unique_ptr<SocialService> social_;
    std::unique_ptr<StudioAuthApi> studioAuth_;
    std::unique_ptr<InventoryService> inventory_;
    std::unique_ptr<ContentService> content_;
    std::unique_ptr<PushService> push_;
    std::unique_ptr<StorageService> storage_;
    std::unique_ptr<TestAdmin> testAdmin_;
    std::unique_ptr<HttpServer> server_;
};

}  // namespace studio
