#pragma once
// The engine's HTTP request object.
//
// Build it, configure it, Send it, and read the result once it is done. Everything here is
// main-thread only. The transfer itself runs on the HTTP client's own thread; completion is
// delivered on the main thread in the frame's async-completions phase, never inside Send:
// IsDone turns true there and the completion handlers run there, each exactly once, in the
// order they were added. A handler added after completion runs in the next such phase.
//
// Only the caller's headers are sent (plus what HTTP itself needs: Host, Content-Length): no
// automatic Content-Type, Accept or "Expect: 100-continue". Nothing here logs an address,
// header or body.
//
// Redirects are followed up to RedirectLimit (32 by default) for http and https only; an https
// request never follows a redirect to plain http, and a redirect to another origin drops the
// caller's headers except Content-Type and Accept, since tokens travel in headers.
//
// A request is a custom wait: tasks and routines can co_await a shared_ptr<HttpRequest>, and go
// on in the first routines phase after its completion.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/Lifetime.h"
#include "platform/engine/Routine.h"
#include "platform/engine/http/DownloadHandler.h"

namespace engine {

enum class HttpErrorKind {
    None,        // completed with a status below 400 (or not finished yet)
    Transport,   // no usable answer: connection refused, name resolution, TLS, bad address...
    Timeout,     // the time-out passed before the answer was complete
    Aborted,     // Abort, AbortAll or shutdown
    HttpStatus,  // the server answered with a status of 400 or more
};

const char* ToString(HttpErrorKind kind);

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

class HttpClient;

class HttpRequest : public std::enable_shared_from_this<HttpRequest>, public CustomYieldInstruction {
public:
    using CompletionHandler = std::function<void(HttpRequest&)>;

    // method is any HTTP method token ("GET", "POST", "PUT"...); url an absolute http or https
    // address. A malformed method throws std::invalid_argument; a malformed address is not
    // checked until Send, and then completes as a transport error.
    static std::shared_ptr<HttpRequest> Create(std::string method, std::string url);
    static std::shared_ptr<HttpRequest> Get(std::string url);
    // body is sent as its bytes (UTF-8 text as given, no byte-order mark added).
    static std::shared_ptr<HttpRequest> Post(std::string url, std::string body);

    ~HttpRequest() override;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // --- configuration: before Send only (afterwards std::logic_error) -------------------
    const std::string& Method() const { return method_; }
    void SetMethod(std::string method);
    const std::string& Url() const { return url_; }
    void SetUrl(std::string url);

    // Sets a header, replacing one of the same name (names compare case-insensitively). A name
    // that is not an HTTP token, or a value with CR, LF or NUL, throws std::invalid_argument.
    void SetRequestHeader(std::string name, std::string value);
    std::optional<std::string> GetRequestHeader(std::string_view name) const;
    const HttpHeaderList& RequestHeaders() const { return requestHeaders_; }

    void SetBody(std::string utf8);
    void SetBody(std::vector<std::uint8_t> bytes);
    const std::vector<std::uint8_t>& Body() const { return body_; }

    // Whole seconds for the whole exchange, redirects included; 0 means none. Negative values
    // throw std::invalid_argument.
    void SetTimeout(int seconds);
    int Timeout() const { return timeoutSeconds_; }

    void SetRedirectLimit(int limit);
    int RedirectLimit() const { return redirectLimit_; }

    // Defaults to a DownloadHandlerBuffer. Null discards the body.
    void SetDownloadHandler(std::shared_ptr<IDownloadHandler> handler);
    const std::shared_ptr<IDownloadHandler>& DownloadHandler() const { return downloadHandler_; }

    // --- running ------------------------------------------------------------------------
    // Starts the transfer; once per request (a second Send throws std::logic_error). The
    // request stays alive until its completion has been delivered.
    HttpRequest& Send();
    HttpRequest& Send(CompletionHandler onCompleted) { return OnCompleted(std::move(onCompleted)).Send(); }

    HttpRequest& OnCompleted(CompletionHandler handler);
    // The handler is skipped when the owner is gone by the time it would run.
    HttpRequest& OnCompleted(async::LifetimeToken owner, CompletionHandler handler);

    // Ends the transfer as Aborted (completion still comes in a later phase). No effect once
    // done; before Send, the request completes as Aborted when sent, without a transfer.
    void Abort();

    // --- state and result ---------------------------------------------------------------
    bool IsSent() const { return sent_; }
    bool IsDone() const { return done_; }
    // For waits that ask "keep waiting?".
    bool keepWaiting() override { return !done_; }

    // 0..1 of the announced length; 0 while unknown; 1 once done.
    float DownloadProgress() const;
    std::uint64_t DownloadedBytes() const;

    // The final answer's status; 0 when there was no answer.
    long ResponseCode() const { return responseCode_; }
    HttpErrorKind ErrorKind() const { return errorKind_; }
    // Empty when ErrorKind is None.
    const std::string& Error() const { return error_; }
    bool HasError() const { return errorKind_ != HttpErrorKind::None; }

    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    const HttpHeaderList& ResponseHeaders() const { return responseHeaders_; }

    // The body, from the download handler.
    std::string Text() const;
    const std::vector<std::uint8_t>& Data() const;

    // Shared with the transfer thread.
    struct Progress {
        std::atomic<std::uint64_t> received{0};
        std::atomic<std::int64_t> expected{-1};
        std::atomic<bool> abort{false};
    };

private:
    friend class HttpClient;

    struct Completion {
        async::LifetimeToken owner;
        CompletionHandler handler;
    };
    struct Result {
        long responseCode = 0;
        HttpErrorKind errorKind = HttpErrorKind::None;
        std::string error;
        HttpHeaderList headers;
    };

    HttpRequest(std::string method, std::string url);
    void CheckNotSent() const;
    // Main thread, async-completions phase: takes the result and runs the handlers.
    void Complete(Result result, bool runHandlers);

    std::string method_;
    std::string url_;
    HttpHeaderList requestHeaders_;
    std::vector<std::uint8_t> body_;
    int timeoutSeconds_ = 0;
    int redirectLimit_ = 32;
    std::shared_ptr<IDownloadHandler> downloadHandler_;

    bool sent_ = false;
    bool done_ = false;
    bool abortBeforeSend_ = false;
    std::uint64_t id_ = 0;
    std::shared_ptr<Progress> progress_;
    std::vector<Completion> completions_;

    long responseCode_ = 0;
    HttpErrorKind errorKind_ = HttpErrorKind::None;
    std::string error_;
    HttpHeaderList responseHeaders_;
};

}  // namespace engine
