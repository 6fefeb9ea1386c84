#pragma once
// The build's store as the purchase service names it, with the purchasing module that talks to
// it, and the builder that makes it from the build configuration's store.

#include <optional>
#include <string>

#include "frame/BuildConfig.h"
#include "platform/sdk/iap/ConfigurationBuilder.h"

namespace kl {

class IAPStore {
public:
    IAPStore(std::string storeName, std::optional<sdk::iap::PurchasingModule> purchasingModule, kl::StoreName type)
        : storeName_(std::move(storeName)), purchasingModule_(purchasingModule), type_(type) {}

    // "GooglePlay", "AppleAppStore", "AmazonApps"; empty for a store the service does not name.
    const std::string& StoreName() const { return storeName_; }
    const std::optional<sdk::iap::PurchasingModule>& PurchasingModule() const { return purchasingModule_; }
    kl::StoreName Type() const { return type_; }

private:
    std::string storeName_;
    std::optional<sdk::iap::PurchasingModule> purchasingModule_;
    kl::StoreName type_;
};

class IAPStoreBuilder {
public:
    static constexpr const char* CLASS_NAME = "IAPStoreBuilder";

    IAPStoreBuilder& SetStoreType(StoreName storeType) {
        this->storeType = storeType;
        return *this;
    }
    // Without a store type: InvalidOperationException "[IAPStoreBuilder] must set up store type
    // before building a store".
    IAPStore Build() const;

private:
    std::optional<StoreName> storeType;
};

}  // namespace kl
