#pragma once
// The shop's own face of a product: its type at the store and the purchase with credits. The
// catalogue holds only these; a KLProduct of another class is refused by the shop and the
// adapter.

#include <memory>
#include <string>

#include "platform/sdk/iap/Product.h"
#include "store/KLProduct.h"

namespace kl {

class IShopAnalytics;

class KLProductProtected : public KLProduct {
public:
    using KLProduct::KLProduct;

    // The store analytics every product reports to (set by the hub); may be null.
    static void SetShopAnalytics(std::shared_ptr<IShopAnalytics> analytics);
    static IShopAnalytics* ShopAnalytics();

    virtual sdk::iap::ProductType StoreProductType() const = 0;
    const std::string& StoreIdentification() const { return StoreId(); }
    // Pays with the registered price of the given price's id and delivers the product's credits
    // and bonus in one exchange of KLApp::Credits; true only when the exchange took place. The
    // balance is tested before the purchasability, and a refusal raises
    // ShopManager::PurchaseAttemptedEvent with its reason.
    bool BuyWithCredits(const KLProductPrice& price);
};

class ProductConsumable final : public KLProductProtected {
public:
    using KLProductProtected::KLProductProtected;
    sdk::iap::ProductType StoreProductType() const override { return sdk::iap::ProductType::Consumable; }

protected:
    bool IsPurchasableImplementation() const override { return true; }
};

class ProductNonConsumable final : public KLProductProtected {
public:
    using KLProductProtected::KLProductProtected;
    sdk::iap::ProductType StoreProductType() const override { return sdk::iap::ProductType::NonConsumable; }

protected:
    // Bought before, or every credit it delivers already held (always so for a product that
    // delivers none).
    bool IsPurchasableImplementation() const override { return !AlreadyBought() && !AlreadyOwns(); }
};

}  // namespace kl
