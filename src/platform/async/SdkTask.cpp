/*
 * Builds the failure summary once, at construction, so what() can return it without allocating.
 */
#include "platform/async/SdkTask.h"

#include "platform/engine/SafeCall.h"

namespace async {

AggregateException::AggregateException(std::vector<std::exception_ptr> inner)
    : inner_(std::move(inner)), message_("One or more errors occurred.") {
    // Reads inner_ because inner is already moved from; texts a and b append " (a) (b)".
    for (const auto& e : inner_) message_ += " (" + engine::ExceptionText(e) + ")";
}

}  // namespace async
