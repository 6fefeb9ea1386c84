/*
 * Builds HTTP requests, starts them and hands them back to the caller as shared pointers. The
 * studio-server variants put a base address from BuildConfig before the path and pass on to
 * GetRequest or PostRequest, which create the request and give it to Send. Send is the one place
 * where headers, time-out and handler are attached, so a rule for all these requests belongs
 * there. The remaining functions pass straight to the engine.
 */
#include "frame/WebRequests.h"

#include "frame/BuildConfig.h"
#include "platform/engine/Application.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/engine/http/NetworkReachability.h"
#include "platform/engine/http/PercentEncoding.h"

namespace kl {

const WebRequests::HeaderMap& WebRequests::baseHeader() {
    // Built once, on the first call; the identifier read then stays for the life of the process.
    // Callers share this one map and can only read it.
    static const HeaderMap headers = {
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"X-Kelvo-Bundle-Id", engine::Application::identifier()},
    };
    return headers;
}

// Headers, time-out and handler are all set before the request starts, so a quick completion
// cannot come before its handler is attached.
WebRequests::Operation WebRequests::Send(Operation request, const HeaderMap& headers, ResponseHandler handler, int timeoutSeconds,
                                         async::LifetimeToken owner) {
    for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
    // A negative time-out is passed on as 0.
    request->SetTimeout(timeoutSeconds < 0 ? 0 : timeoutSeconds);
    // Calling an empty std::function throws, so without a handler nothing is attached and the
    // owner goes unused. The request is still sent, and its result can be read from the returned
    // operation.
    if (handler) {
        request->OnCompleted(std::move(owner), [handler = std::move(handler)](engine::HttpRequest& done) { handler(done); });
    }
    request->Send();
    return request;
}

WebRequests::Operation WebRequests::GetRequest(const std::string& address, const HeaderMap& headers, ResponseHandler handler,
                                               int timeoutSeconds, async::LifetimeToken owner) {
    return Send(engine::HttpRequest::Get(address), headers, std::move(handler), timeoutSeconds, std::move(owner));
}

WebRequests::Operation WebRequests::PostRequest(const std::string& address, const std::string& body, const HeaderMap& headers,
                                                ResponseHandler handler, int timeoutSeconds, async::LifetimeToken owner) {
    return Send(engine::HttpRequest::Post(address, body), headers, std::move(handler), timeoutSeconds, std::move(owner));
}

WebRequests::Operation WebRequests::GetRequestKLServer(const std::string& pathAndQuery, const HeaderMap& headers,
                                                       ResponseHandler handler, bool development, int timeoutSeconds,
                                                       async::LifetimeToken owner) {
    return GetRequest(GenerateKLServerUrl(pathAndQuery, development), headers, std::move(handler), timeoutSeconds,
                      std::move(owner));
}

WebRequests::Operation WebRequests::PostRequestKLServer(const std::string& pathAndQuery, const std::string& body,
                                                        const HeaderMap& headers, ResponseHandler handler, bool development,
                                                        int timeoutSeconds, async::LifetimeToken owner) {
    return PostRequest(GenerateKLServerUrl(pathAndQuery, development), body, headers, std::move(handler), timeoutSeconds,
                       std::move(owner));
}

// No separator is put between the two, so the path has to bring its own leading '/' when the base
// address does not end in one.
std::string WebRequests::GenerateKLServerUrl(const std::string& pathAndQuery, bool development) {
    return GetKLServerUrl(development) + pathAndQuery;
}

std::string WebRequests::GetKLServerUrl(bool development) {
    // The local shared pointer keeps the configuration alive until the address has been copied
    // into the result.
    std::shared_ptr<const BuildConfig> config = BuildConfig::Get();
    return development ? config->DevelopmentServerAddress() : config->ProductionServerAddress();
}

std::string WebRequests::Encode(std::string_view value) { return engine::PercentEncode(value); }

bool WebRequests::HasError(const engine::HttpRequest& request) { return request.HasError(); }

WebRequests::InternetStatus WebRequests::GetInternetStatus() {
    // Every state but NotReachable counts as Online. No request is sent, so Online does not mean
    // that a server answered; Utils::CheckInternetConnection probes for that.
    return engine::GetNetworkReachability() == engine::NetworkReachability::NotReachable ? InternetStatus::Offline
                                                                                         : InternetStatus::Online;
}

// There is no filter by owner or address, so requests started by other callers end as well.
void WebRequests::AbortAll() { engine::HttpClient::Shared().AbortAll(); }

void WebRequests::OpenURL(const std::string& address) { engine::Application::OpenURL(address); }

}  // namespace kl
