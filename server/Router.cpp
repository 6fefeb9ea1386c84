#include "Router.h"

namespace studio {

Router::Handler Router::Wrap(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        if (faults_.Apply(req, res)) return;
        handler(req, res);
    };
}

void Router::Get(const std::string& pattern, Handler handler) { server_.Get(pattern, Wrap(std::move(handler))); }
void Router::Post(const std::string& pattern, Handler handler) { server_.Post(pattern, Wrap(std::move(handler))); }
void Router::Put(const std::string& pattern, Handler handler) { server_.Put(pattern, Wrap(std::move(handler))); }
void Router::Delete(const std::string& pattern, Handler handler) { server_.Delete(pattern, Wrap(std::move(handler))); }

void Router::PutStreamed(const std::string& pattern, ReaderHandler handler) {
    server_.Put(pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                              const httplib::ContentReader& reader) {
        if (faults_.Apply(req, res)) {
            // Read the unused body so the next request on this connection starts where it should.
            reader([](const char*, size_t) { return true; });
            return;
        }
        handler(req, res, reader);
    });
}

}  // namespace studio
