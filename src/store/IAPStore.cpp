#include "store/IAPStore.h"

#include "frame/InvalidOperationException.h"

namespace kl {

IAPStore IAPStoreBuilder::Build() const {
    if (!storeType)
        throw InvalidOperationException(std::string("[") + CLASS_NAME + "] must set up store type before building a store");
    // The standard module talks to the device's store; a build for one store runs on its devices.
    sdk::iap::PurchasingModule module = sdk::iap::PurchasingModule::Standard();
    switch (*storeType) {
        case StoreName::Google:
            module.SetAppStore(sdk::iap::AppStore::GooglePlay);
            return IAPStore("GooglePlay", module, *storeType);
        case StoreName::Apple:
            module.SetAppStore(sdk::iap::AppStore::AppleAppStore);
            return IAPStore("AppleAppStore", module, *storeType);
        case StoreName::Amazon:
            module.SetAppStore(sdk::iap::AppStore::AmazonAppStore);
            return IAPStore("AmazonApps", module, *storeType);
    }
    return IAPStore("", module, *storeType);
}

}  // namespace kl
