/*
 * Holds a request's settings until it is sent and its outcome afterwards. The setters check their
 * input and throw once Send has run; Send hands the object to HttpClient, which later calls
 * Complete with the result. Complete stores the outcome, marks the request done and runs the
 * registered handlers. Handlers added after that go to the client's late queue instead.
 */
#include "platform/engine/http/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>

#include "platform/base/StringUtils.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/http/HttpClient.h"

namespace engine {
namespace {

// RFC 9110 token characters.
bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    // Unsigned, because std::isalnum is undefined for negative values, which bytes above 127 would
    // be as plain char.
    for (unsigned char c : text) {
        if (std::isalnum(c)) continue;
        if (std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::string> FindHeader(const HttpHeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (base::EqualsIgnoreCase(key, name)) return value;
    }
    return std::nullopt;
}

}  // namespace

const char* ToString(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::None:
            return "None";
        case HttpErrorKind::Transport:
            return "Transport";
        case HttpErrorKind::Timeout:
            return "Timeout";
        case HttpErrorKind::Aborted:
            return "Aborted";
        case HttpErrorKind::HttpStatus:
            return "HttpStatus";
    }
    return "Unknown";
}

std::shared_ptr<HttpRequest> HttpRequest::Create(std::string method, std::string url) {
    return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(method), std::move(url)));
}

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) { return Create("GET", std::move(url)); }

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string body) {
    auto request = Create("POST", std::move(url));
    request->SetBody(std::move(body));
    return request;
}

// Starts with an unlimited memory buffer as its handler. The method goes through SetMethod, so a
// bad one throws from here.
HttpRequest::HttpRequest(std::string method, std::string url)
    : url_(std::move(url)), downloadHandler_(std::make_shared<DownloadHandlerBuffer>()), progress_(std::make_shared<Progress>()) {
    SetMethod(std::move(method));
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::CheckNotSent() const {
    if (sent_) throw std::logic_error("an HTTP request cannot be changed once sent");
}

void HttpRequest::SetMethod(std::string method) {
    CheckNotSent();
    if (!IsToken(method)) throw std::invalid_argument("HTTP method is not a token");
    method_ = std::move(method);
}

void HttpRequest::SetUrl(std::string url) {
    CheckNotSent();
    url_ = std::move(url);
}

void HttpRequest::SetRequestHeader(std::string name, std::string value) {
    CheckNotSent();
    // The messages never quote the value: headers carry tokens.
    if (!IsToken(name)) throw std::invalid_argument("HTTP header name is not a token");
    // The length of 3 makes the NUL part of the set. A line break would let one value, such as
    // "a\r\nX: b", add a header of its own.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw std::invalid_argument("HTTP header value holds a line break or NUL");
    }
    for (auto& [key, existing] : requestHeaders_) {
        if (base::EqualsIgnoreCase(key, name)) {
            // Names match in any case, so setting "accept" after "Accept" replaces the value and
            // keeps the first spelling.
            existing = std::move(value);
            return;
        }
    }
    requestHeaders_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HttpRequest::GetRequestHeader(std::string_view name) const {
    return FindHeader(requestHeaders_, name);
}

void HttpRequest::SetBody(std::string utf8) {
    CheckNotSent();
    body_.assign(utf8.begin(), utf8.end());
}

void HttpRequest::SetBody(std::vector<std::uint8_t> bytes) {
    CheckNotSent();
    body_ = std::move(bytes);
}

// 0 means no time-out; otherwise the seconds cover the whole request, redirects included.
void HttpRequest::SetTimeout(int seconds) {
    CheckNotSent();
    if (seconds < 0) throw std::invalid_argument("HTTP time-out must not be negative");
    timeoutSeconds_ = seconds;
}

// With 0 a redirect response is delivered as it is.
void HttpRequest::SetRedirectLimit(int limit) {
    CheckNotSent();
    if (limit < 0) throw std::invalid_argument("HTTP redirect limit must not be negative");
    redirectLimit_ = limit;
}

// Null is accepted: the body is then discarded, and Text and Data are empty.
void HttpRequest::SetDownloadHandler(std::shared_ptr<IDownloadHandler> handler) {
    CheckNotSent();
    downloadHandler_ = std::move(handler);
}

HttpRequest& HttpRequest::Send() {
    if (sent_) throw std::logic_error("an HTTP request is sent only once");
    // Set before Start, so a request cannot be started twice. From there the client's shared
    // pointer keeps it alive, even if the caller drops its own.
    sent_ = true;
    HttpClient::Shared().Start(shared_from_this());
    return *this;
}

HttpRequest& HttpRequest::OnCompleted(CompletionHandler handler) {
    return OnCompleted(async::LifetimeToken(), std::move(handler));
}

HttpRequest& HttpRequest::OnCompleted(async::LifetimeToken owner, CompletionHandler handler) {
    if (!handler) return *this;
    Completion completion{std::move(owner), std::move(handler)};
    // Complete sets done_ before it runs handlers, so one added from inside a handler takes this
    // path and runs in a later dispatch.
    if (done_) {
        HttpClient::Shared().QueueLateCompletion(shared_from_this(), std::move(completion));
    } else {
        completions_.push_back(std::move(completion));
    }
    return *this;
}

// Only asks for the end: the request stays unfinished until its result is dispatched. Before Send
// the wish is remembered, and Send then ends as Aborted without touching the network.
void HttpRequest::Abort() {
    if (done_) return;
    if (!sent_) {
        abortBeforeSend_ = true;
        return;
    }
    progress_->abort.store(true);
    HttpClient::Shared().Wake();
}

float HttpRequest::DownloadProgress() const {
    // Any finished request reports 1, a failed one included.
    if (done_) return 1.0f;
    auto expected = progress_->expected.load();
    // An unknown or zero length gives no ratio. Otherwise 512 bytes of 2048 give 0.25, and the
    // clamp holds the value at 1 if more arrives than was announced.
    if (expected <= 0) return 0.0f;
    double part = static_cast<double>(progress_->received.load()) / static_cast<double>(expected);
    return static_cast<float>(std::clamp(part, 0.0, 1.0));
}

std::uint64_t HttpRequest::DownloadedBytes() const { return progress_->received.load(); }

std::optional<std::string> HttpRequest::GetResponseHeader(std::string_view name) const {
    return FindHeader(responseHeaders_, name);
}

std::string HttpRequest::Text() const { return downloadHandler_ ? downloadHandler_->Text() : std::string(); }

const std::vector<std::uint8_t>& HttpRequest::Data() const {
    // Returned by reference, so it must outlive the call.
    static const std::vector<std::uint8_t> none;
    return downloadHandler_ ? downloadHandler_->Data() : none;
}

// The outcome is stored in full before the first handler runs, so each handler can read status,
// headers and error from the request it is given.
void HttpRequest::Complete(Result result, bool runHandlers) {
    responseCode_ = result.responseCode;
    errorKind_ = result.errorKind;
    error_ = std::move(result.error);
    responseHeaders_ = std::move(result.headers);
    done_ = true;
    // Handlers may hold the request; dropping them afterwards breaks that cycle.
    auto completions = std::move(completions_);
    completions_.clear();
    // Shutdown comes this way: the handlers are dropped without being run.
    if (!runHandlers) return;
    for (auto& c : completions) {
        // Asked just before each call, since an earlier handler may have ended this owner's life.
        if (!c.owner.IsAlive()) continue;
        try {
            c.handler(*this);
        } catch (...) {
            // Caught per handler, so one that throws does not keep the rest from running.
            Log::Error("HTTP completion handler failed: " + engine::ExceptionText(std::current_exception()));
        }
    }
}

}  // namespace engine
