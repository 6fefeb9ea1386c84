/*
 * Turns the JSON list of remote packs into a config object and answers name lookups through a
 * separate sorted copy, so the config keeps its own order.
 */
#include "game/downloads/RemoteBundlesConfig.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/engine/bundles/BundleAssetLoaders.h"

namespace game {

std::shared_ptr<RemoteBundlesConfig> RemoteBundlesConfig::FromJson(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("RemoteDlcs") || !json["RemoteDlcs"].is_array()) {
        throw std::invalid_argument("RemoteBundlesConfig needs a RemoteDlcs list");
    }
    auto config = std::make_shared<RemoteBundlesConfig>();
    for (const auto& name : json["RemoteDlcs"]) {
        // One entry of another type rejects the whole list, so no partly filled config is
        // returned; an empty list is accepted.
        if (!name.is_string()) throw std::invalid_argument("RemoteDlcs holds texts only");
        config->RemoteDlcs.push_back(name.get<std::string>());
    }
    return config;
}

void RemoteBundlesConfig::RegisterLoader() {
    engine::RegisterDataAsset<RemoteBundlesConfig>([](const nlohmann::json& json, const std::string&) { return FromJson(json); },
                                                   TYPE_NAME);
}

RemoteDLCFilter::RemoteDLCFilter(const RemoteBundlesConfig& config) : remoteDlcNames_(config.RemoteDlcs) {
    // binary_search in IsRemoteDLC needs this order; without it names that are present could be
    // missed.
    std::sort(remoteDlcNames_.begin(), remoteDlcNames_.end());
}

bool RemoteDLCFilter::IsRemoteDLC(const std::string& name) const {
    return std::binary_search(remoteDlcNames_.begin(), remoteDlcNames_.end(), name);
}

}  // namespace game
