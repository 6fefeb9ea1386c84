#pragma once
// The game's list of remote content packs: the bundles that are not packaged with the game and
// come through the content-pack module. A data asset; the game's copy is the resource
// "RemoteBundlesConfig" (assets/Resources/RemoteBundlesConfig.json):
//   {"$type": "RemoteBundlesConfig", "RemoteDlcs": ["page-1", "page-2"]}

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Object.h"

namespace game {

class RemoteBundlesConfig : public engine::Object {
public:
    static constexpr const char* RESOURCE_PATH = "RemoteBundlesConfig";
    static constexpr const char* TYPE_NAME = "RemoteBundlesConfig";

    std::vector<std::string> RemoteDlcs;

    // Throws when RemoteDlcs is missing or not a list of texts.
    static std::shared_ptr<RemoteBundlesConfig> FromJson(const nlohmann::json& json);
    // Registers the loader with the resources and with bundles.
    static void RegisterLoader();
};

// The set of remote pack names (exact, case-sensitive).
class RemoteDLCFilter {
public:
    explicit RemoteDLCFilter(const RemoteBundlesConfig& config);
    bool IsRemoteDLC(const std::string& name) const;

private:
    std::vector<std::string> remoteDlcNames_;
};

}  // namespace game
