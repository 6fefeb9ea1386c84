#pragma once
// The store as the pack widget uses it: a pack product's price text and how many premium packs a
// purchase puts into the outbox, and the purchase itself. The default form works over
// KLApp::Shop; tests hand the widget another.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "store/IAPPurchaseCompleted.h"

namespace game {

struct PackOffer {
    std::string priceText;
    // What a purchase adds to "UnsyncedPremiumPacks": the product's credits plus its bonus, in
    // whole packs.
    std::int32_t outboxPacks = 0;
};

class IPackStore {
public:
    virtual ~IPackStore() = default;
    // None when the shop is absent or has no product of that name.
    virtual std::optional<PackOffer> Find(const std::string& productName) = 0;
    // As IShop::BuyWithIAP: throws while another purchase waits, or for an unknown product.
    virtual void BuyWithIAP(const std::string& productName, kl::IAPPurchaseCompleted answer) = 0;
};

std::shared_ptr<IPackStore> ShopPackStore();

}  // namespace game
