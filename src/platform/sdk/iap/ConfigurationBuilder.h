#pragma once
// The product configuration handed to the purchase service's initialisation: the purchasing
// module (which store it talks to) and the products with their type and their ids per store.

#include <map>
#include <string>
#include <vector>

#include "platform/sdk/iap/Product.h"

namespace sdk::iap {

enum class AppStore { NotSpecified = 0, GooglePlay = 1, AppleAppStore = 2, AmazonAppStore = 3 };

// The store's name, as the per-store ids are keyed ("GooglePlay", "AppleAppStore", "AmazonApps").
const char* StoreName(AppStore store);

class PurchasingModule {
public:
    // The device's own store: the App Store on Apple devices, Google Play elsewhere.
    static PurchasingModule Standard();
    // The store an Android build talks to (the Amazon app store in place of Google Play).
    void SetAppStore(AppStore store) { appStore_ = store; }
    AppStore appStore() const { return appStore_; }

private:
    AppStore appStore_ = AppStore::GooglePlay;
};

struct ConfiguredProduct {
    std::string id;
    ProductType type = ProductType::Consumable;
    // Store name -> the product's id at that store.
    std::map<std::string, std::string> storeIds;
};

class ConfigurationBuilder {
public:
    static ConfigurationBuilder Instance(PurchasingModule module) { return ConfigurationBuilder(module); }

    ConfigurationBuilder& AddProduct(std::string id, ProductType type, std::map<std::string, std::string> storeIds = {}) {
        products_.push_back({std::move(id), type, std::move(storeIds)});
        return *this;
    }

    const PurchasingModule& module() const { return module_; }
    const std::vector<ConfiguredProduct>& products() const { return products_; }

private:
    explicit ConfigurationBuilder(PurchasingModule module) : module_(module) {}
    PurchasingModule module_;
    std::vector<ConfiguredProduct> products_;
};

}  // namespace sdk::iap
