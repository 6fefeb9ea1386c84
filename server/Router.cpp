/*
 * Keeps the routes in a list and finds the one for a request. Add wraps each handler so that the
 * fault switches run first and can answer in its place; Find then picks by body kind, method,
 * literal prefix and full expression, cheapest tests first.
 */
#include "Router.h"

namespace studio {
namespace {

// The characters before the first one that means something to the expression.
std::string LiteralPrefix(const std::string& pattern) {
    // "/x/v1/([^/]+)" gives "/x/v1/". Without a special character find_first_of returns npos, and
    // substr yields the whole pattern.
    auto special = pattern.find_first_of(".[]()*+?{}|^$\\");
    return pattern.substr(0, special);
}

}  // namespace

// Callers pass either handler or reader and null for the other; the one that is set decides which
// kind of route this is.
void Router::Add(std::string method, const std::string& pattern, Handler handler, ReaderHandler reader) {
    Route route;
    route.method = std::move(method);
    route.pattern = pattern;
    route.prefix = LiteralPrefix(pattern);
    route.expression = std::regex(pattern);
    if (handler) {
        // The wrapper captures this for faults_, so the router must not move once routes are
        // added.
        route.handler = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            if (faults_.Apply(req, res)) return;
            handler(req, res);
        };
    }
    if (reader) {
        route.reader = [this, reader = std::move(reader)](const httplib::Request& req, httplib::Response& res,
                                                          const httplib::ContentReader& content) {
            if (faults_.Apply(req, res)) {
                // Read the unused body so the next request on this connection starts where it should.
                content([](const char*, size_t) { return true; });
                return;
            }
            reader(req, res, content);
        };
    }
    routes_.push_back(std::move(route));
}

void Router::Get(const std::string& pattern, Handler handler) { Add("GET", pattern, std::move(handler), nullptr); }
void Router::Post(const std::string& pattern, Handler handler) { Add("POST", pattern, std::move(handler), nullptr); }
void Router::Put(const std::string& pattern, Handler handler) { Add("PUT", pattern, std::move(handler), nullptr); }
void Router::Delete(const std::string& pattern, Handler handler) { Add("DELETE", pattern, std::move(handler), nullptr); }
void Router::PutStreamed(const std::string& pattern, ReaderHandler handler) { Add("PUT", pattern, nullptr, std::move(handler)); }

const Router::Route* Router::Find(const std::string& method, const std::string& path, bool hasBody, std::smatch& matches) const {
    // HEAD has no routes of its own and looks among those for GET.
    std::string_view wanted = method == "HEAD" ? std::string_view("GET") : std::string_view(method);
    // Two passes: the kind of route the request prefers, then the other kind.
    for (bool streamed : {hasBody, !hasBody}) {
        for (const Route& route : routes_) {
            if (static_cast<bool>(route.reader) != streamed || route.method != wanted) continue;
            // A cheap test that spares most routes the regular expression.
            if (path.compare(0, route.prefix.size(), route.prefix) != 0) continue;
            // The pointer refers into routes_, so adding a route later can invalidate it.
            if (std::regex_match(path, matches, route.expression)) return &route;
        }
    }
    return nullptr;
}

}  // namespace studio
