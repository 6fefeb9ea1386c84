/*
 * Lets an operation report its outcome through one object: a typed result on success, or a status
 * code with a message on failure. The adapter checks its two callbacks once, at construction, so
 * the handlers call them without testing for empty ones.
 */
#pragma once
// A listener for one result or one failure, and its adapter over two callbacks.

#include <functional>
#include <string>

#include "frame/Extensions.h"
#include "frame/KLException.h"

namespace kl {

template <class TResult>
class IKLResultListener {
public:
    virtual ~IKLResultListener() = default;
    virtual void OnSuccess(const TResult& result) = 0;
    virtual void OnFail(KLStatusCode code, const std::string& message) = 0;
};

template <class TResult>
class ActionResultListener : public IKLResultListener<TResult> {
public:
    // Both callbacks are required (ArgumentNullException "successCallback" / "errorCallback").
    ActionResultListener(std::function<void(const TResult&)> successCallback,
                         std::function<void(KLStatusCode, const std::string&)> errorCallback)
        : successCallback(Extensions::ThrowIfNull(std::move(successCallback), "successCallback")),
          errorCallback(Extensions::ThrowIfNull(std::move(errorCallback), "errorCallback")) {}

    // Runs the callback directly on the calling thread; whatever it throws reaches the caller.
    void OnSuccess(const TResult& result) override { successCallback(result); }
    void OnFail(KLStatusCode code, const std::string& message) override { errorCallback(code, message); }

private:
    // Members initialise in declaration order, so when both callbacks are empty the exception
    // names "successCallback".
    const std::function<void(const TResult&)> successCallback;
    const std::function<void(KLStatusCode, const std::string&)> errorCallback;
};

}  // namespace kl
