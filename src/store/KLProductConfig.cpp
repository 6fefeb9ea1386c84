/*
 * Reads product catalogue assets and picks the id under which a product is sold at a store.
 * Reading goes top down, from the product list to each entry and then to its prices, credits and
 * store ids, with the member and list readers shared with the credit configuration. Missing
 * members keep the entry's defaults, while a failed conversion throws and abandons the whole
 * asset. The store id is not settled during reading; it is chosen when a product asks for it.
 */
#include "store/KLProductConfig.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kl {
namespace {

KLProductConfigEntry::KLProductType ProductTypeFromJson(const nlohmann::json& json) {
    using Type = KLProductConfigEntry::KLProductType;
    if (json.is_string()) {
        const auto& name = json.get_ref<const std::string&>();
        if (name == "KLConsumable") return Type::KLConsumable;
        if (name == "KLNonConsumable") return Type::KLNonConsumable;
        // An unknown name becomes -1, which matches no enumerator, so a misspelt type does not
        // quietly turn into the default consumable.
        return static_cast<Type>(-1);
    }
    // The cast checks no range: 1 gives KLNonConsumable, while 7 stays 7 in the entry and does not
    // throw here.
    return static_cast<Type>(json.get<std::int32_t>());
}

KLProductConfigEntry::KLProductConfigStoreInfo StoreInfoFromJson(const nlohmann::json& json) {
    KLProductConfigEntry::KLProductConfigStoreInfo info;
    if (!json.is_object()) throw std::invalid_argument("storeInfo is not an object");
    ReadConfigMember(json, "DefaultStoreID", info.DefaultStoreID);
    ReadConfigMember(json, "AppleStoreID", info.AppleStoreID);
    ReadConfigMember(json, "AmazonStoreID", info.AmazonStoreID);
    ReadConfigMember(json, "GoogleStoreID", info.GoogleStoreID);
    return info;
}

KLProductConfigEntry ProductEntryFromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("a product is not an object");
    KLProductConfigEntry entry;
    // Missing or null leaves the default KLConsumable.
    if (auto type = json.find("productType"); type != json.end() && !type->is_null())
        entry.productType = ProductTypeFromJson(*type);
    ReadConfigMember(json, "Name", entry.Name);
    if (auto methods = json.find("paymentMethods"); methods != json.end() && !methods->is_null()) {
        if (!methods->is_array()) throw std::invalid_argument("paymentMethods is not a list");
        // The order must be kept, because KLProduct turns each price's position into its id.
        for (const auto& bundle : *methods) entry.paymentMethods.push_back(CreditBundleFromJson(bundle));
    }
    entry.creditsToReceive = SerialCreditsFromJson(json, "creditsToReceive");
    entry.bonusToReceive = SerialCreditsFromJson(json, "bonusToReceive");
    ReadConfigMember(json, "requiredSubscriptions", entry.requiredSubscriptions);
    // Without this member the four ids stay empty, and GetStoreID then returns an empty id.
    if (auto info = json.find("storeInfo"); info != json.end() && !info->is_null()) entry.storeInfo = StoreInfoFromJson(*info);
    ReadConfigMember(json, "hidden", entry.hidden);
    ReadConfigMember(json, "isIap", entry.isIap);
    ReadConfigMember(json, "unfolded", entry.unfolded);
    ReadConfigMember(json, "specificStoreInfo", entry.specificStoreInfo);
    return entry;
}

}  // namespace

std::shared_ptr<KLProductConfig> KLProductConfig::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("a product configuration is not an object");
    auto config = std::make_shared<KLProductConfig>();
    if (auto products = json.find("products"); products != json.end() && !products->is_null()) {
        if (!products->is_array()) throw std::invalid_argument("products is not a list");
        for (const auto& entry : *products) config->products.push_back(ProductEntryFromJson(entry));
    }
    return config;
}

void KLProductConfig::RegisterLoader() {
    static std::once_flag once;
    std::call_once(once, [] {
        engine::Resources::RegisterJsonLoader<KLProductConfig>(
            [](const nlohmann::json& json, const std::string&) { return KLProductConfig::FromJson(json); });
    });
}

std::string KLProductConfigEntry::KLProductConfigStoreInfo::NativeStoreID(StoreName store) const {
    switch (store) {
        case StoreName::Google:
            return GoogleStoreID;
        case StoreName::Apple:
            return AppleStoreID;
        case StoreName::Amazon:
            return AmazonStoreID;
    }
    // Reached only for a value without a case above; the empty result sends GetStoreID to the
    // default id.
    return {};
}

std::string KLProductConfigEntry::KLProductConfigStoreInfo::GetStoreID(StoreName store) const {
    std::string native = NativeStoreID(store);
    // With DefaultStoreID "a" and only AppleStoreID set, to "b", Apple gets "b" while Google and
    // Amazon get "a".
    return native.empty() ? DefaultStoreID : native;
}

std::string KLProductConfigEntry::KLProductConfigStoreInfo::GetStoreID() const {
    auto config = BuildConfig::TryGet();
    // Google stands in when there is no build configuration.
    return GetStoreID(config ? config->Store() : StoreName::Google);
}

}  // namespace kl
