// Parses arbitrary bytes as an adverts configuration. A refusal must be the parser's own failure;
// an accepted configuration must hold only what an advert can use (every type a location, every
// location a network, only the settings of networks some location names) and write itself as
// JSON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "ads/AdsConfigParser.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kl::AdsConfigParser parser(std::make_shared<kl::JsonValidator>());
    std::shared_ptr<kl::AdsConfig> config;
    try {
        config = parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kl::ConfigParseError&) {
        return 0;
    }
    Check(config != nullptr);
    std::unordered_set<kl::AdNetworkId> used;
    for (const auto& [type, typeConfig] : config->MediationConfigs()) {
        Check(!typeConfig.LocationsConfig().IsEmpty());
        for (const auto& [location, settings] : typeConfig.LocationsConfig()) {
            Check(!location.Name().empty());
            Check(!settings.NetworkFilter().IsEmpty());
            if (settings.Cap()) Check(settings.Cap()->Amount() > 0);
            for (const auto& [id, network] : settings.NetworkFilter()) {
                Check(!id.Id().empty());
                Check(network.SecondsToAbortCache() == 240);
                used.insert(id);
            }
        }
    }
    for (const auto& [id, parameters] : config->NetworkParameters()) Check(used.contains(id));
    Check(nlohmann::ordered_json::parse(config->ToString()).is_object());
    return 0;
}
