#pragma once
// The game's view of one running studio-server request, and a wait that tasks can co_await:
//
//   std::shared_ptr<IWebRequestWrapper> request = WebRequestWrapper::GetRequestKLServer(...);
//   co_await request->GetAwaiter();   // goes on in the first routines phase after completion
//
// Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/WebRequests.h"
#include "platform/engine/Routine.h"

namespace game {

class IWebRequestWrapper;

// Keeps waiting until its request is done; GetResult gives the request.
class WebRequestAsyncOperationAwaiter : public engine::CustomYieldInstruction {
public:
    explicit WebRequestAsyncOperationAwaiter(std::shared_ptr<IWebRequestWrapper> webRequestWrapper)
        : webRequestWrapper_(std::move(webRequestWrapper)) {}

    bool IsCompleted() const;
    bool keepWaiting() override { return !IsCompleted(); }
    const std::shared_ptr<IWebRequestWrapper>& GetResult() const { return webRequestWrapper_; }

private:
    std::shared_ptr<IWebRequestWrapper> webRequestWrapper_;
};

class IWebRequestWrapper {
public:
    using CompletedHandler = std::function<void(IWebRequestWrapper&)>;

    virtual ~IWebRequestWrapper() = default;

    virtual std::string error() const = 0;
    virtual std::string url() const = 0;
    // 0 before or without an answer.
    virtual std::int64_t responseCode() const = 0;
    // No usable answer: transport failure, time-out or abort.
    virtual bool isNetworkError() const = 0;
    // An answer with a status of 400 or more.
    virtual bool isHttpError() const = 0;
    virtual bool isDone() const = 0;
    virtual float progress() const = 0;
    // Runs at once (and is not kept) when the request is done already; else once, at completion.
    // Returns a token for RemoveCompleted (0 when the handler already ran).
    virtual int AddCompleted(CompletedHandler handler) = 0;
    virtual void RemoveCompleted(int token) = 0;
    virtual std::string GetResponseText() const = 0;
    // A network error, an HTTP error, or any status outside 200 to 299.
    virtual bool HasError() const = 0;
    virtual std::shared_ptr<WebRequestAsyncOperationAwaiter> GetAwaiter() = 0;
};

class WebRequestWrapper : public IWebRequestWrapper, public std::enable_shared_from_this<WebRequestWrapper> {
public:
    static std::shared_ptr<WebRequestWrapper> GetRequestKLServer(const std::string& pathAndQuery,
                                                                 const kl::WebRequests::HeaderMap& headers,
                                                                 kl::WebRequests::ResponseHandler completeCallback,
                                                                 bool development, int timeoutSeconds);
    static std::shared_ptr<WebRequestWrapper> PostRequestKLServer(const std::string& pathAndQuery, const std::string& body,
                                                                  const kl::WebRequests::HeaderMap& headers,
                                                                  kl::WebRequests::ResponseHandler completeCallback,
                                                                  bool development, int timeoutSeconds);

    // Over a request that has been sent.
    static std::shared_ptr<WebRequestWrapper> Wrap(kl::WebRequests::Operation asyncOperation);

    std::string error() const override;
    std::string url() const override;
    std::int64_t responseCode() const override;
    bool isNetworkError() const override;
    bool isHttpError() const override;
    bool isDone() const override;
    float progress() const override;
    int AddCompleted(CompletedHandler handler) override;
    void RemoveCompleted(int token) override;
    std::string GetResponseText() const override;
    bool HasError() const override;
    std::shared_ptr<WebRequestAsyncOperationAwaiter> GetAwaiter() override;

private:
    explicit WebRequestWrapper(kl::WebRequests::Operation asyncOperation) : asyncOperation_(std::move(asyncOperation)) {}
    void OnOperationCompleted();

    kl::WebRequests::Operation asyncOperation_;
    std::vector<std::pair<int, CompletedHandler>> completeCallback_;
    int nextToken_ = 1;
};

}  // namespace game
