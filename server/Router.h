#pragma once
// The services' routes: a method, a path pattern (a regular expression matched against the whole
// decoded path; its groups land in req.matches) and a handler. Every handler passes the fault
// switches first, after its body was read, so an injected answer leaves the connection in step.
// Adding an endpoint is one line: router.Get("/x/v1/([^/]+)", handler).

#include "FaultSwitches.h"

#include <httplib.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace studio {

class Router {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    using ReaderHandler = std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;

    struct Route {
        std::string method;
        std::string pattern;
        std::string prefix;  // the literal start of the pattern, tested before the expression
        std::regex expression;
        Handler handler;
        ReaderHandler reader;  // set for streamed bodies
    };

    explicit Router(FaultSwitches& faults) : faults_(faults) {}

    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void Put(const std::string& pattern, Handler handler);
    void Delete(const std::string& pattern, Handler handler);
    // A body streamed to the handler instead of held in memory, up to the server's cap for
    // streamed bodies. A request without a body goes to a plain route of the same path first.
    void PutStreamed(const std::string& pattern, ReaderHandler handler);

    // Member functions of a service as handlers.
    template <class Service, class Member>
    static Handler Bind(Service* service, Member member) {
        return [service, member](const httplib::Request& req, httplib::Response& res) { (service->*member)(req, res); };
    }

    // The first route, in the order added, of the method whose pattern matches the whole path;
    // HEAD finds the GET routes. Streamed routes come first for requests with a body, last
    // for requests without one. The groups go to `matches`, which refers into `path`.
    const Route* Find(const std::string& method, const std::string& path, bool hasBody, std::smatch& matches) const;

private:
    void Add(std::string method, const std::string& pattern, Handler handler, ReaderHandler reader);

    FaultSwitches& faults_;
    std::vector<Route> routes_;
};

}  // namespace studio
