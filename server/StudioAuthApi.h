#pragma once
// The studio's authentication API: links a social-network user to its cross-app user and the
// cross-app user to its game user, answering custom sign-in tokens.

#include "Clock.h"
#include "Database.h"
#include "IdentityService.h"
#include "SocialService.h"

#include "Router.h"

#include <httplib.h>

namespace studio {

class StudioAuthApi {
public:
    StudioAuthApi(Database& database, const IdentityService& identity, const SocialService& social, const Clock& clock)
        : database_(database), identity_(identity), social_(social), clock_(clock) {}

    void Register(Router& router);

private:
    void Lookup(const httplib::Request& req, httplib::Response& res);
    void FacebookLogin(const httplib::Request& req, httplib::Response& res);
    void GameLogin(const httplib::Request& req, httplib::Response& res);

    Database& database_;
    const IdentityService& identity_;
    const SocialService& social_;
    const Clock& clock_;
};

}  // namespace studio
