#pragma once
// The product configuration assets (resources folder "KLShop", beside the credit
// configuration): the catalogue's products with their type, prices in credits, what they deliver
// and their ids at each store.
//
//   {"$type": "KLProductConfig",
//    "products": [{"productType": "KLConsumable", "Name": "premium_pack_1", "isIap": true,
//                  "creditsToReceive": [{"Name": "UnsyncedPremiumPacks", "Value": 1}],
//                  "storeInfo": {"DefaultStoreID": "com.example.premium_pack_1"}}]}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frame/BuildConfig.h"
#include "platform/engine/Resources.h"
#include "store/KLCreditConfig.h"

namespace kl {

struct KLProductConfigEntry {
    // Any other number is refused when the catalogue loads.
    enum class KLProductType : std::int32_t { KLConsumable = 0, KLNonConsumable = 1 };

    struct KLProductConfigStoreInfo {
        std::string DefaultStoreID;
        std::string AppleStoreID;
        std::string AmazonStoreID;
        std::string GoogleStoreID;

        // The id at that store; empty for a store this table does not name.
        std::string NativeStoreID(StoreName store) const;
        // The native id when set, else the default one.
        std::string GetStoreID(StoreName store) const;
        // The same for the build's store (BuildConfig::Store).
        std::string GetStoreID() const;
    };

    KLProductType productType = KLProductType::KLConsumable;
    std::string Name;
    std::vector<KLCreditBundle> paymentMethods;
    std::vector<KLSerialCredit> creditsToReceive;
    std::vector<KLSerialCredit> bonusToReceive;
    // Not read.
    std::vector<std::string> requiredSubscriptions;
    KLProductConfigStoreInfo storeInfo;
    bool hidden = false;
    bool isIap = false;
    // For the configuration editor; not read.
    bool unfolded = false;
    bool specificStoreInfo = false;
};

class KLProductConfig : public engine::ScriptableObject {
public:
    // Throws on a member of the wrong kind.
    static std::shared_ptr<KLProductConfig> FromJson(const nlohmann::json& json);
    // Its asset loader (once per process).
    static void RegisterLoader();

    std::vector<KLProductConfigEntry> products;
};

}  // namespace kl
