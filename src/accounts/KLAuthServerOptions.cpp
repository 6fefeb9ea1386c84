/*
 * Turns the JSON asset with the app options into four option sets and picks one by platform and
 * server. Load registers a loader for the asset type before it asks the resources for the asset,
 * and that loader runs FromJson, which fills each set through ReadSet. Absent parts end as empty
 * strings, while an exception from parsing is logged and becomes a null asset.
 */
#include "accounts/KLAuthServerOptions.h"

#include <exception>
#include <memory>

#include <nlohmann/json.hpp>

#include "frame/KLDebug.h"
#include "platform/engine/Resources.h"

namespace kl {
namespace {

KLAuthServerOptionSet ReadSet(const nlohmann::json& platform, const char* server) {
    KLAuthServerOptionSet set;
    if (!platform.is_object()) return set;
    auto found = platform.find(server);
    // An absent or null server entry gives the same empty set as a platform that is no object.
    if (found == platform.end() || found->is_null()) return set;
    const auto& json = *found;
    auto read = [&](const char* key, std::string& out) {
        auto member = json.find(key);
        // A null member counts as missing; a number here makes get throw, which ends the whole
        // FromJson call.
        if (member != json.end() && !member->is_null()) out = member->get<std::string>();
    };
    read("appId", set.appId);
    read("apiKey", set.apiKey);
    read("projectId", set.projectId);
    return set;
}

// The asset as the resources hand it out.
struct OptionsAsset {
    KLAuthServerOptions options;
};

}  // namespace

KLAuthServerOptions KLAuthServerOptions::FromJson(const nlohmann::json& json) {
    KLAuthServerOptions options;
    if (!json.is_object()) return options;
    // A missing platform becomes a null value, which ReadSet's object check turns into an empty
    // set.
    auto platform = [&](const char* key) {
        auto found = json.find(key);
        return found == json.end() ? nlohmann::json() : *found;
    };
    const auto android = platform("android");
    const auto ios = platform("ios");
    options.androidDevelopment = ReadSet(android, "development");
    options.androidProduction = ReadSet(android, "production");
    options.iosDevelopment = ReadSet(ios, "development");
    options.iosProduction = ReadSet(ios, "production");
    return options;
}

std::optional<KLAuthServerOptions> KLAuthServerOptions::Load() {
    engine::Resources::RegisterJsonLoader<OptionsAsset>(
        [](const nlohmann::json& json, const std::string&) -> std::shared_ptr<OptionsAsset> {
            auto type = json.find("$type");
            // An asset of another type is turned down before any of its members is read.
            if (type == json.end() || !type->is_string() || type->get<std::string>() != ASSET_TYPE) return nullptr;
            try {
                return std::make_shared<OptionsAsset>(OptionsAsset{FromJson(json)});
            } catch (const std::exception& e) {
                KLDebug::LogError(std::string("[KLAuthServerOptions] The options asset is unreadable: ") + e.what());
                return nullptr;
            }
        },
        ASSET_TYPE);
    auto asset = engine::Resources::Load<OptionsAsset>(ASSET_PATH);
    if (!asset) {
        KLDebug::LogWarning(
            "[KLAuthServerOptions] No options asset of the authentication project found; its app starts without them.");
        return std::nullopt;
    }
    return asset->options;
}

const KLAuthServerOptionSet& KLAuthServerOptions::Select(bool ios, bool development) const {
    if (ios) return development ? iosDevelopment : iosProduction;
    return development ? androidDevelopment : androidProduction;
}

}  // namespace kl
