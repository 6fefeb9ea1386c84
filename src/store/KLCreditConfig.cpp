/*
 * Turns parsed JSON into credit lists for the credit configuration and for a product's prices.
 * Both go through the same list reader, which builds each entry from optional members, so one
 * malformed entry throws out of the whole read and no partial configuration is returned.
 */
#include "store/KLCreditConfig.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kl {

KLSerialCredit SerialCreditFromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("a credit is not an object");
    KLSerialCredit credit;
    ReadConfigMember(json, "Name", credit.Name);
    ReadConfigMember(json, "Type", credit.Type);
    ReadConfigMember(json, "Value", credit.Value);
    ReadConfigMember(json, "SaveAtOnce", credit.SaveAtOnce);
    return credit;
}

std::vector<KLSerialCredit> SerialCreditsFromJson(const nlohmann::json& json, const char* member) {
    std::vector<KLSerialCredit> list;
    auto found = json.find(member);
    // A missing list and an explicit null both give an empty list, so a price written as {}
    // becomes a bundle without credits, while {"credits": {}} throws.
    if (found == json.end() || found->is_null()) return list;
    if (!found->is_array()) throw std::invalid_argument(std::string(member) + " is not a list");
    for (const auto& entry : *found) list.push_back(SerialCreditFromJson(entry));
    return list;
}

KLCreditBundle CreditBundleFromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("a price is not an object");
    return KLCreditBundle{SerialCreditsFromJson(json, "credits")};
}

std::shared_ptr<KLCreditConfig> KLCreditConfig::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("a credit configuration is not an object");
    auto config = std::make_shared<KLCreditConfig>();
    config->credits = SerialCreditsFromJson(json, "credits");
    return config;
}

void KLCreditConfig::RegisterLoader() {
    static std::once_flag once;
    // Later or concurrent calls return without registering a second loader; if the registration
    // throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        engine::Resources::RegisterJsonLoader<KLCreditConfig>(
            [](const nlohmann::json& json, const std::string&) { return KLCreditConfig::FromJson(json); });
    });
}

}  // namespace kl
