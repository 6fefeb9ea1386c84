#pragma once
// Registers the services' routes on the HTTP server. Every handler passes the fault switches
// first, after its body was read, so an injected answer leaves the connection in step.

#include "FaultSwitches.h"

#include <httplib.h>

#include <functional>
#include <string>

namespace studio {

class Router {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    using ReaderHandler = std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;

    Router(httplib::Server& server, FaultSwitches& faults) : server_(server), faults_(faults) {}

    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void Put(const std::string& pattern, Handler handler);
    void Delete(const std::string& pattern, Handler handler);
    // A body streamed to the handler instead of held in memory.
    void PutStreamed(const std::string& pattern, ReaderHandler handler);

    // Member functions of a service as handlers.
    template <class Service, class Member>
    static Handler Bind(Service* service, Member member) {
        return [service, member](const httplib::Request& req, httplib::Response& res) { (service->*member)(req, res); };
    }

private:
    Handler Wrap(Handler handler);

    httplib::Server& server_;
    FaultSwitches& faults_;
};

}  // namespace studio
