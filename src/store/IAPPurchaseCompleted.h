#pragma once
// The answer of a store purchase: whether it succeeded, and the purchase service's reason when it
// did not (Unknown on success).

#include <functional>

#include "platform/sdk/iap/PurchaseFailureReason.h"

namespace kl {

using PurchaseFailureReason = sdk::iap::PurchaseFailureReason;
using IAPPurchaseCompleted = std::function<void(bool succeeded, PurchaseFailureReason reason)>;

}  // namespace kl
