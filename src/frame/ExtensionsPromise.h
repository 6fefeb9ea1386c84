/*
 * Ties a promise's fate to that of an SDK task. ToPromise registers a continuation that holds the
 * promise, picks one outcome (cancelled, faulted, inconsistent or succeeded) as a closure and then
 * runs it to settle the promise. A failure arrives either as the task's own first exception or as
 * a KLException whose text names the task by its description.
 */
#pragma once
// The bridge from platform tasks (SDK calls) to the framework's promises.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "frame/KLException.h"
#include "platform/async/Promise.h"
#include "platform/async/SdkTask.h"
#include "platform/engine/SafeCall.h"

namespace kl {

template <class T>
void Extensions::Reject(const async::Promise<T>& promise, std::string_view errorMessage) {
    // An empty promise has nothing to settle, so the call does nothing.
    if (!promise) return;
    promise.TryReject(KLException(std::string(errorMessage), KLStatusCode::ERROR_OPERATION));
}

template <class T>
async::Promise<T> Extensions::ToPromise(const async::SdkTask<T>& task, std::string_view taskDescription) {
    async::Promise<T> promise;
    std::string subject = taskDescription.empty() ? std::string("The task") : "The task [" + std::string(taskDescription) + "]";
    task.ContinueWith([promise, subject](const async::SdkTask<T>& ended) {
        // Settled here, on the thread that ended the task (as a rule a worker): handlers that
        // touch module or engine state hand their work to the main thread themselves.
        std::function<void()> settle;
        if (ended.IsCanceled()) {
            settle = [promise, subject] {
                promise.TryReject(KLException(subject + " has been cancelled", KLStatusCode::OPERATION_CANCELLED));
            };
        } else if (ended.IsFaulted() && !ended.Exceptions().empty()) {
            const auto& errors = ended.Exceptions();
            // A promise carries one exception: errors[0] becomes the rejection below, and the
            // rest, from index 1, are logged. With three errors, two are logged.
            for (size_t i = 1; i < errors.size(); ++i) {
                KLDebug::LogError("[Extensions] " + subject + " also failed: " + engine::ExceptionText(errors[i]));
            }
            settle = [promise, first = errors.front()] { promise.TryReject(first); };
        } else if (!ended.IsCompletedSuccessfully()) {
            // A task marked faulted with an empty exception list also ends here, because the
            // branch above needs errors.front() to exist.
            settle = [promise, subject] { Reject(promise, subject + " failed with an inconsistent state"); };
        } else if constexpr (std::is_void_v<T>) {
            settle = [promise] {
                KLDebug::Log("Task completed. Converting to promise.");
                promise.TryResolve();
            };
        } else {
            settle = [promise, value = ended.Result()] {
                KLDebug::Log("Task completed. Converting to promise.");
                promise.TryResolve(value);
            };
        }
        settle();
    });
    return promise;
}

}  // namespace kl
