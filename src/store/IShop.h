#pragma once
// The shop: the product catalogue and its purchases, with credits (an exchange in the wallet) or
// through the platform's store (the wallet is credited when the store reports the purchase).
//
//   auto pack = KLApp::Shop()->GetProduct("premium_pack_1");
//   label->SetText(pack->IAPPrice());
//   KLApp::Shop()->BuyWithIAP(pack, [](bool ok, kl::PurchaseFailureReason why) { ... });
//
// A store purchase's answer is called exactly once, on the main thread, after the product's
// credits and bonus were added to the wallet and saved; only one store purchase waits for its
// answer at a time. Main thread only; use it once its module has initialised (KLApp::Shop).

#include <memory>
#include <string>
#include <vector>

#include "platform/async/Promise.h"
#include "store/IAPPurchaseCompleted.h"
#include "store/KLProduct.h"

namespace kl {

class IShop {
public:
    virtual ~IShop() = default;

    // Every product, in load order.
    virtual std::vector<std::shared_ptr<KLProduct>> Products() const = 0;
    // Those purchasable now, and the others (evaluated at the call).
    virtual std::vector<std::shared_ptr<KLProduct>> AvailableProducts() const = 0;
    virtual std::vector<std::shared_ptr<KLProduct>> UnavailableProducts() const = 0;
    // Pays with one of the product's prices; true when it was paid and delivered. A price id the
    // product does not have is an InvalidOperationException; a product not made by this shop's
    // catalogue an InvalidCastException.
    virtual bool BuyWithCredits(const std::shared_ptr<KLProduct>& product, const KLProduct::KLProductPrice& price) = 0;
    // Buys through the store. While an earlier answer is pending: InvalidOperationException
    // "Cannot buy a product with an ongoing purchase". A null product: ArgumentNullException.
    virtual void BuyWithIAP(const std::shared_ptr<KLProduct>& product, IAPPurchaseCompleted callback) = 0;
    // The product of that name, or null.
    virtual std::shared_ptr<KLProduct> GetProduct(const std::string& name) const = 0;
    // Resolved when the store restored earlier purchases (they arrive as deliveries), rejected
    // with KLException "Restore failed" otherwise.
    virtual async::Promise<void> RestorePurchases() = 0;
};

}  // namespace kl
