/*
 * Wraps one web request so that game code can poll it, subscribe to its end or co_await it. The
 * two factories start a request and hand it to Wrap, which hooks the operation's completion; that
 * hook runs the handlers gathered by AddCompleted. The state queries read the operation at each
 * call, so nothing is cached here. A wrapper without an operation counts as done with a network
 * error, so a wait on it ends at once.
 */
#include "game/server/WebRequestWrapper.h"

#include <algorithm>

namespace game {

// A null request counts as completed; otherwise keepWaiting would hold the waiting routine for
// ever.
bool WebRequestAsyncOperationAwaiter::IsCompleted() const { return !webRequestWrapper_ || webRequestWrapper_->isDone(); }

std::shared_ptr<WebRequestWrapper> WebRequestWrapper::GetRequestKLServer(const std::string& pathAndQuery,
                                                                         const kl::WebRequests::HeaderMap& headers,
                                                                         kl::WebRequests::ResponseHandler completeCallback,
                                                                         bool development, int timeoutSeconds) {
    return Wrap(
        kl::WebRequests::GetRequestKLServer(pathAndQuery, headers, std::move(completeCallback), development, timeoutSeconds));
}

std::shared_ptr<WebRequestWrapper> WebRequestWrapper::PostRequestKLServer(const std::string& pathAndQuery,
                                                                          const std::string& body,
                                                                          const kl::WebRequests::HeaderMap& headers,
                                                                          kl::WebRequests::ResponseHandler completeCallback,
                                                                          bool development, int timeoutSeconds) {
    return Wrap(kl::WebRequests::PostRequestKLServer(pathAndQuery, body, headers, std::move(completeCallback), development,
                                                     timeoutSeconds));
}

std::shared_ptr<WebRequestWrapper> WebRequestWrapper::Wrap(kl::WebRequests::Operation asyncOperation) {
    // The constructor is private, which rules out std::make_shared. The shared_ptr must own the
    // wrapper before GetAwaiter can use shared_from_this.
    std::shared_ptr<WebRequestWrapper> wrapper(new WebRequestWrapper(std::move(asyncOperation)));
    if (wrapper->asyncOperation_) {
        // The request keeps the wrapper until its completion has run.
        wrapper->asyncOperation_->OnCompleted([wrapper](engine::HttpRequest&) { wrapper->OnOperationCompleted(); });
    }
    return wrapper;
}

void WebRequestWrapper::OnOperationCompleted() {
    // The handlers are moved out before they run, so one that calls AddCompleted or
    // RemoveCompleted does not change the list being walked. It also means that RemoveCompleted
    // called from a handler no longer stops those still to run in this loop.
    auto handlers = std::move(completeCallback_);
    completeCallback_.clear();
    for (auto& [token, handler] : handlers) {
        if (handler) handler(*this);
    }
}

std::string WebRequestWrapper::error() const { return asyncOperation_ ? asyncOperation_->Error() : "no request"; }
std::string WebRequestWrapper::url() const { return asyncOperation_ ? asyncOperation_->Url() : std::string(); }
std::int64_t WebRequestWrapper::responseCode() const { return asyncOperation_ ? asyncOperation_->ResponseCode() : 0; }

bool WebRequestWrapper::isNetworkError() const {
    if (!asyncOperation_) return true;
    const engine::HttpErrorKind kind = asyncOperation_->ErrorKind();
    return kind == engine::HttpErrorKind::Transport || kind == engine::HttpErrorKind::Timeout ||
           kind == engine::HttpErrorKind::Aborted;
}

bool WebRequestWrapper::isHttpError() const {
    return asyncOperation_ && asyncOperation_->ErrorKind() == engine::HttpErrorKind::HttpStatus;
}

bool WebRequestWrapper::isDone() const { return !asyncOperation_ || asyncOperation_->IsDone(); }
float WebRequestWrapper::progress() const { return asyncOperation_ ? asyncOperation_->DownloadProgress() : 1.f; }

int WebRequestWrapper::AddCompleted(CompletedHandler handler) {
    if (isDone()) {
        if (handler) handler(*this);
        return 0;
    }
    // Tokens start at 1, which leaves 0 free for "already ran"; passing that 0 to RemoveCompleted
    // matches no entry and does nothing.
    const int token = nextToken_++;
    completeCallback_.emplace_back(token, std::move(handler));
    return token;
}

void WebRequestWrapper::RemoveCompleted(int token) {
    std::erase_if(completeCallback_, [token](const auto& entry) { return entry.first == token; });
}

std::string WebRequestWrapper::GetResponseText() const { return asyncOperation_ ? asyncOperation_->Text() : std::string(); }

bool WebRequestWrapper::HasError() const {
    const std::int64_t status = responseCode();
    // The status is 0 until an answer arrives, so a request still running also reports an error:
    // ask only once isDone is true. The range test catches what the other two let through, such as
    // a 304, which is below 400 but outside 200 to 299.
    return isNetworkError() || isHttpError() || status < 200 || status > 299;
}

std::shared_ptr<WebRequestAsyncOperationAwaiter> WebRequestWrapper::GetAwaiter() {
    // The awaiter shares ownership, so the wrapper lives through the wait even if the caller drops
    // its own pointer.
    return std::make_shared<WebRequestAsyncOperationAwaiter>(shared_from_this());
}

}  // namespace game
