/*
 * Carries out a purchase paid from the wallet and holds the analytics object that the products
 * share. An unknown price or a missing wallet throws; a refusal for balance, purchasability or a
 * failed exchange raises an attempt event and returns false.
 */
#include "store/KLProductProtected.h"

#include "frame/InvalidOperationException.h"
#include "frame/KLAnalytics.h"
#include "hub/KLApp.h"
#include "platform/base/ResetRegistry.h"
#include "store/ICredits.h"
#include "store/IShopAnalytics.h"
#include "store/ShopManager.h"
#include "store/ShopUtils.h"

namespace kl {
namespace {

std::shared_ptr<IShopAnalytics> g_shopAnalytics;
// After this reset ShopAnalytics returns null until the next SetShopAnalytics, so callers test the
// pointer at each use.
const base::ResetRegistration RESET_PRODUCT_ANALYTICS{"KLProductProtected", [] { g_shopAnalytics.reset(); }};

}  // namespace

void KLProductProtected::SetShopAnalytics(std::shared_ptr<IShopAnalytics> analytics) { g_shopAnalytics = std::move(analytics); }

IShopAnalytics* KLProductProtected::ShopAnalytics() { return g_shopAnalytics.get(); }

bool KLProductProtected::BuyWithCredits(const KLProductPrice& price) {
    using Attempt = ShopManager::PurchaseAttemptedEventType;
    if (!PaymentExists(price)) throw InvalidOperationException("[KLProduct]: Such payment do not exist.");
    ICredits* wallet = KLApp::Credits();
    if (wallet == nullptr) throw InvalidOperationException("[KLProduct]: There is no credit wallet.");
    // The registered price is what is tested and paid, whatever the caller's copy says.
    const CreditMap cost = GetPaymentMethod(price);
    if (!wallet->PlayerHasCredits(cost)) {
        // One id ties the refusal's events together. A price in two credits logs two events, also
        // for the credit the player has enough of.
        const std::string transactionId = KLAnalytics::GenerateUniqueString();
        if (IShopAnalytics* analytics = ShopAnalytics())
            for (const auto& [name, amount] : cost)
                analytics->LogNoCurrency(transactionId, name, wallet->GetCreditValue(name), amount, Name());
        ShopManager::PurchaseAttemptedEvent().Raise(*this, Attempt::NotEnoughCurrency);
        return false;
    }
    if (!IsPurchasable()) {
        ShopManager::PurchaseAttemptedEvent().Raise(*this, Attempt::NotPurchasable);
        return false;
    }
    // The wallet has the last word even after the balance test passed; its refusal is reported as
    // NotEnoughCurrency.
    if (!wallet->ExchangeCredits(cost, ShopUtils::ConcatCredits(CreditsToReceive(), BonusToReceive()), Name())) {
        ShopManager::PurchaseAttemptedEvent().Raise(*this, Attempt::NotEnoughCurrency);
        return false;
    }
    // Raised after the exchange, so handlers run once the wallet has accepted it.
    ShopManager::PurchaseAttemptedEvent().Raise(*this, Attempt::Success);
    return true;
}

}  // namespace kl
