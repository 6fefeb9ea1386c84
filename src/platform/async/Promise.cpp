#include "platform/async/Promise.h"

#include <string>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace async {

Event<const std::exception_ptr&>& UnhandledRejection() {
    // Never destroyed: promises held by statics may still report during exit.
    static auto* event = new Event<const std::exception_ptr&>();
    return *event;
}

namespace detail {

void ReportUnhandledRejection(const std::exception_ptr& error) noexcept {
    try {
        auto& event = UnhandledRejection();
        if (event.HasSubscribers()) {
            event.Raise(error);
        } else {
            engine::Log::Error("Unhandled promise rejection: " + engine::ExceptionFullText(error));
        }
    } catch (...) {
        try {
            engine::Log::Error("An unhandled-rejection handler failed: " + engine::ExceptionFullText(std::current_exception()));
        } catch (...) {}
    }
}

}  // namespace detail

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_UNHANDLEDREJECTION{"UnhandledRejection", [] { UnhandledRejection().Clear(); }};
}  // namespace

}  // namespace async
