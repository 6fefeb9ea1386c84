/*
 * Looks a pack product up in the running shop and turns it into a price text and a whole number of
 * packs, or starts its purchase. Shop and product are fetched anew on each call, so nothing is
 * kept between them. Find answers a missing shop or product with an empty optional, while
 * BuyWithIAP throws for the same cases.
 */
#include "game/premium/PackStore.h"

#include <cmath>

#include "frame/ArgumentException.h"
#include "game/server/Credits.h"
#include "hub/KLApp.h"
#include "store/IShop.h"
#include "store/KLProduct.h"

namespace game {
namespace {

double AmountOf(const kl::CreditMap& credits) {
    auto found = credits.Find(Credits::UNSYNCED_PREMIUM_PACKS);
    return found == credits.end() ? 0 : found->second;
}

class Shop final : public IPackStore {
public:
    std::optional<PackOffer> Find(const std::string& productName) override {
        kl::IShop* shop = kl::KLApp::Shop();
        if (shop == nullptr) return std::nullopt;
        std::shared_ptr<kl::KLProduct> product = shop->GetProduct(productName);
        if (!product) return std::nullopt;
        // Credits and bonus are added before rounding down, so their fractions can complete a
        // pack: 1.5 and 0.5 give 2, where rounding each first would give 1.
        const double packs = std::floor(AmountOf(product->CreditsToReceive()) + AmountOf(product->BonusToReceive()));
        return PackOffer{product->IAPPrice(), packs > 0 ? static_cast<std::int32_t>(packs) : 0};
    }

    void BuyWithIAP(const std::string& productName, kl::IAPPurchaseCompleted answer) override {
        kl::IShop* shop = kl::KLApp::Shop();
        if (shop == nullptr) throw kl::ArgumentNullException("shop");
        std::shared_ptr<kl::KLProduct> product = shop->GetProduct(productName);
        if (!product) throw kl::ArgumentNullException("product");
        shop->BuyWithIAP(product, std::move(answer));
    }
};

}  // namespace

std::shared_ptr<IPackStore> ShopPackStore() { return std::make_shared<Shop>(); }

}  // namespace game
