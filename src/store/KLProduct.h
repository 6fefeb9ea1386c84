#pragma once
// A product of the shop's catalogue: it delivers credits of the wallet (plus a bonus on a store
// purchase), may be paid with one of several prices in credits or through the platform's store,
// and counts how often it was bought. Products are made by the shop from its configuration
// assets; callers read them through IShop.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/async/Event.h"
#include "store/CreditMap.h"

namespace kl {

struct KLProductConfigEntry;

class KLProduct {
public:
    // One price in credits; Id is its place among the configured prices, from 0.
    struct KLProductPrice {
        std::int32_t Id = 0;
        CreditMap Credits;
    };

    // Handlers receive the product and the changed property's name; an empty name means that
    // every property may have changed.
    using PropertyChangedEvent = async::Event<KLProduct&, const std::string&>;

    static constexpr const char* UNAVAILABLE_PRICE = "Unavailable";

    // A count below 0 is an ArgumentOutOfRangeException naming "purchaseCount"; a credit named
    // twice in one list is an ArgumentException.
    KLProduct(const KLProductConfigEntry& config, std::int32_t purchaseCount);
    virtual ~KLProduct() = default;
    KLProduct(const KLProduct&) = delete;
    KLProduct& operator=(const KLProduct&) = delete;

    const std::string& Name() const { return name_; }
    bool IsIAP() const { return isIAP_; }
    bool Hidden() const { return hidden_; }
    // The product's id at the build's store; empty unless the product is sold there.
    const std::string& StoreId() const { return storeId_; }
    std::int32_t PurchaseCount() const { return purchaseCount_; }
    PropertyChangedEvent& PropertyChanged() { return propertyChanged_; }

    // The store's localized price text; "Unavailable" while the store cannot tell.
    std::string IAPPrice() const;
    bool AlreadyBought() const { return purchaseCount_ > 0; }
    // Every credit the product delivers has a balance above 0 (true when it delivers none).
    bool AlreadyOwns() const;
    bool IsPurchasable() const { return IsPurchasableImplementation(); }
    // What a purchase delivers, without the bonus.
    const CreditMap& CreditsToReceive() const { return creditsToReceive_; }
    // What a store purchase delivers on top.
    const CreditMap& BonusToReceive() const { return bonusToReceive_; }
    // The prices in credits, in id order.
    std::vector<KLProductPrice> CreditPaymentMethods() const;
    void IncrementCounter();

protected:
    // Whether a price with the price's Id is registered.
    bool PaymentExists(const KLProductPrice& price) const;
    // The credits of the registered price with the price's Id, or an empty map.
    CreditMap GetPaymentMethod(const KLProductPrice& price) const;
    virtual bool IsPurchasableImplementation() const = 0;

private:
    std::string name_;
    bool isIAP_ = false;
    bool hidden_ = false;
    std::string storeId_;
    std::int32_t purchaseCount_ = 0;
    std::map<std::int32_t, KLProductPrice> paymentMethods_;
    CreditMap creditsToReceive_;
    CreditMap bonusToReceive_;
    PropertyChangedEvent propertyChanged_;
};

}  // namespace kl
