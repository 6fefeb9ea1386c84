/*
 * Declares the service that takes a user's token over HTTP and hands it to other server code
 * through TokenOf.
 */
#pragma once
// Push-token registration: the last device token a game user registered.

#include "Clock.h"
#include "Database.h"
#include "RequestAuth.h"

#include "Router.h"

#include <httplib.h>

#include <optional>
#include <string>

namespace studio {

class PushService {
public:
    PushService(Database& database, const RequestAuth& auth, const Clock& clock)
        : database_(database), auth_(auth), clock_(clock) {}

    void Register(Router& router);
    std::optional<std::string> TokenOf(const std::string& uid);

private:
    void RegisterToken(const httplib::Request& req, httplib::Response& res);

    // Held by reference, so all three must outlive the service and the handlers it registers.
    Database& database_;
    const RequestAuth& auth_;
    const Clock& clock_;
};

}  // namespace studio
