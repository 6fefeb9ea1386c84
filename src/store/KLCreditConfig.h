#pragma once
// The credit configuration assets (resources folder "KLShop"): which credits exist and their
// default balances. Every KLCreditConfig asset of the folder counts.
//
//   {"$type": "KLCreditConfig",
//    "credits": [{"Name": "UnsyncedPremiumPacks", "Type": 0, "Value": 0, "SaveAtOnce": true}]}
//
// "SaveAtOnce" marks a credit whose every change is saved at once (an outbox the game must never
// lose or count twice); the others are saved 10 s after a burst of changes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Resources.h"

namespace kl {

struct KLSerialCredit {
    std::string Name;
    // Carried in the asset; not read.
    std::int32_t Type = 0;
    double Value = 0;
    bool SaveAtOnce = false;
};

// One alternative price of a product.
struct KLCreditBundle {
    std::vector<KLSerialCredit> credits;
};

class KLCreditConfig : public engine::ScriptableObject {
public:
    // Throws on a member of the wrong kind.
    static std::shared_ptr<KLCreditConfig> FromJson(const nlohmann::json& json);
    // Its asset loader (once per process).
    static void RegisterLoader();

    std::vector<KLSerialCredit> credits;
};

// Readers shared by the credit and product configurations. A member that is missing or null
// keeps its initial value; one of the wrong kind throws.
template <class Json, class T>
void ReadConfigMember(const Json& json, const char* name, T& field) {
    auto found = json.find(name);
    if (found == json.end() || found->is_null()) return;
    field = found->template get<T>();
}
KLSerialCredit SerialCreditFromJson(const nlohmann::json& json);
// The list under the member (empty when it is missing).
std::vector<KLSerialCredit> SerialCreditsFromJson(const nlohmann::json& json, const char* member);
KLCreditBundle CreditBundleFromJson(const nlohmann::json& json);

}  // namespace kl
