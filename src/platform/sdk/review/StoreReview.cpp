/*
 * Records a request to open the store page and passes the address unchanged to the engine, keeping
 * no state beyond the call log.
 */
#include "platform/sdk/review/StoreReview.h"

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"

namespace sdk::review {

void StoreReview::OpenStorePage(const std::string& address) {
    // Recorded first, so the log has the request whatever OpenURL does.
    CallLog().Record("OpenStorePage", {{"address", address}});
    engine::Application::OpenURL(address);
}

SdkCallLog& StoreReview::CallLog() {
    static SdkCallLog log("review");
    return log;
}

}  // namespace sdk::review

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_STOREREVIEW{"StoreReview", [] { sdk::review::StoreReview::CallLog().Clear(); }};
}  // namespace
