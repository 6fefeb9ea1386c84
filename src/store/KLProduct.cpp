/*
 * Copies one configuration entry into a product's own maps and answers questions about price and
 * ownership. The credit maps are filled at construction; the wallet and the store adapter are
 * asked anew at each call, so those answers can change between two calls.
 */
#include "store/KLProduct.h"

#include "frame/ArgumentException.h"
#include "hub/KLApp.h"
#include "store/ICredits.h"
#include "store/IIAPManager.h"
#include "store/KLProductConfig.h"

namespace kl {
namespace {

CreditMap CreditsOf(const std::vector<KLSerialCredit>& list) {
    CreditMap credits;
    for (const KLSerialCredit& credit : list) credits.Add(credit.Name, credit.Value);
    return credits;
}

}  // namespace

KLProduct::KLProduct(const KLProductConfigEntry& config, std::int32_t purchaseCount) {
    if (purchaseCount < 0) throw ArgumentOutOfRangeException("purchaseCount");
    name_ = config.Name;
    for (std::size_t i = 0; i < config.paymentMethods.size(); ++i) {
        // The id is the index in the configured list: three prices get 0, 1 and 2. Reordering the
        // asset's prices changes what an id means.
        const auto id = static_cast<std::int32_t>(i);
        paymentMethods_.emplace(id, KLProductPrice{id, CreditsOf(config.paymentMethods[i].credits)});
    }
    creditsToReceive_ = CreditsOf(config.creditsToReceive);
    bonusToReceive_ = CreditsOf(config.bonusToReceive);
    isIAP_ = config.isIap;
    if (isIAP_) storeId_ = config.storeInfo.GetStoreID();
    purchaseCount_ = purchaseCount;
    hidden_ = config.hidden;
}

std::string KLProduct::IAPPrice() const {
    IIAPManager* iap = KLApp::IAP();
    return iap ? iap->GetProductLocalizedPrice(*this) : UNAVAILABLE_PRICE;
}

bool KLProduct::AlreadyOwns() const {
    if (creditsToReceive_.empty()) return true;
    ICredits* wallet = KLApp::Credits();
    if (wallet == nullptr) return false;
    for (const auto& [name, amount] : creditsToReceive_)
        if (!(wallet->GetCreditValue(name) > 0)) return false;
    return true;
}

std::vector<KLProduct::KLProductPrice> KLProduct::CreditPaymentMethods() const {
    std::vector<KLProductPrice> prices;
    for (const auto& [id, price] : paymentMethods_) prices.push_back(price);
    return prices;
}

void KLProduct::IncrementCounter() {
    // Raised before the event, so a handler that reads PurchaseCount sees the new value.
    ++purchaseCount_;
    propertyChanged_.Raise(*this, std::string());
}

bool KLProduct::PaymentExists(const KLProductPrice& price) const { return paymentMethods_.contains(price.Id); }

CreditMap KLProduct::GetPaymentMethod(const KLProductPrice& price) const {
    // Only the id is looked up; the caller's Credits are ignored. An unknown id looks like a price
    // without credits, so callers that must tell them apart ask PaymentExists first.
    auto found = paymentMethods_.find(price.Id);
    return found == paymentMethods_.end() ? CreditMap{} : found->second.Credits;
}

}  // namespace kl
