#pragma once
// The framework's HTTP functions: GET and POST to any address or to the studio server, with the
// caller's headers, a time-out in whole seconds and a completion handler that runs once, on the
// main thread, with the finished request. Nothing is added to a request automatically: callers
// copy baseHeader() and add their own.
//
// A handler may be bound to its owner's lifetime; it is then skipped when the owner is gone.
// AbortAll ends every request in flight (shutdown, restart).
//
// Addresses are built from the base address and a path that callers must not assemble from raw
// values: FormatPath percent-encodes every value it puts into a path or query.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "frame/Extensions.h"
#include "platform/async/Lifetime.h"
#include "platform/engine/http/HttpRequest.h"

namespace kl {

class IWebRequests {
public:
    virtual ~IWebRequests() = default;
    virtual void OpenURL(const std::string& address) = 0;
};

class WebRequests : public IWebRequests {
public:
    using HeaderMap = std::map<std::string, std::string>;
    using ResponseHandler = std::function<void(engine::HttpRequest& request)>;
    using Operation = std::shared_ptr<engine::HttpRequest>;

    enum class InternetStatus { Online = 0, Offline = 1 };

    // "Content-Type" and "Accept" ("application/json"), and "X-Kelvo-Bundle-Id" (the application's
    // identifier). Built on first use.
    static const HeaderMap& baseHeader();

    // The returned operation is the request itself: IsDone, keepWaiting and the result read the
    // same completion the handler sees. A null handler is allowed.
    static Operation GetRequest(const std::string& address, const HeaderMap& headers, ResponseHandler handler, int timeoutSeconds,
                                async::LifetimeToken owner = {});
    // The body goes as its UTF-8 bytes, without a byte-order mark.
    static Operation PostRequest(const std::string& address, const std::string& body, const HeaderMap& headers,
                                 ResponseHandler handler, int timeoutSeconds, async::LifetimeToken owner = {});

    static Operation GetRequestKLServer(const std::string& pathAndQuery, const HeaderMap& headers, ResponseHandler handler,
                                        bool development, int timeoutSeconds, async::LifetimeToken owner = {});
    static Operation PostRequestKLServer(const std::string& pathAndQuery, const std::string& body, const HeaderMap& headers,
                                         ResponseHandler handler, bool development, int timeoutSeconds,
                                         async::LifetimeToken owner = {});

    // The development or production base address followed directly by the path and query.
    static std::string GenerateKLServerUrl(const std::string& pathAndQuery, bool development);
    static std::string GetKLServerUrl(bool development);

    // The format with every argument percent-encoded, so a value cannot change the path or query:
    //   FormatPath("/dlc/v1/dlcs/{0}{1}/download?store={2}", name, variant, store)
    template <class... A>
    static std::string FormatPath(std::string_view format, const A&... args) {
        return Extensions::FormatInvariant(format, Encode(FormatArg(args).ToString())...);
    }
    // One path segment or query value, percent-encoded.
    static std::string Encode(std::string_view value);

    // A transport failure (no connection, name resolution, time-out, abort) or an HTTP error status.
    static bool HasError(const engine::HttpRequest& request);
    static InternetStatus GetInternetStatus();

    // Ends every request in flight; their handlers see an aborted request (owners still alive).
    static void AbortAll();

    void OpenURL(const std::string& address) override;

private:
    static Operation Send(Operation request, const HeaderMap& headers, ResponseHandler handler, int timeoutSeconds,
                          async::LifetimeToken owner);
};

}  // namespace kl
