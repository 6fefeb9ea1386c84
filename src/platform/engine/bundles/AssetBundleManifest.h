#pragma once
// The build's bundle manifest: every bundle with its dependencies, check value and version. It
// is the asset "AssetBundleManifest" (type "AssetBundleManifest") of the manifest bundle
// "Bundles", which sits beside the other bundles in the packaged-files folder.
//
//   {"format": 1,
//    "bundles": [{"name": "album", "dependencies": ["rarity-icons"], "crc": 123456, "hash": "<32 hex>"},
//                {"name": "rarity-icons", "dependencies": []}]}
//
// A manifest is refused when a name is invalid or listed twice, or a dependency is unknown, the
// bundle itself, listed twice or part of a cycle, so dependency walks always end.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/Result.h"
#include "platform/engine/Object.h"
#include "platform/engine/bundles/Hash128.h"

namespace engine {

class AssetBundleManifest final : public Object {
public:
    static constexpr const char* ASSET_NAME = "AssetBundleManifest";
    static constexpr const char* TYPE_NAME = "AssetBundleManifest";
    static constexpr const char* BUNDLE_NAME = "Bundles";
    static constexpr int FORMAT_VERSION = 1;
    static constexpr std::size_t MAX_BUNDLES = 10000;

    struct BundleInfo {
        std::string name;
        std::vector<std::string> dependencies;  // direct, in the listed order
        std::uint32_t crc = 0;
        Hash128 hash;
    };

    // The manifest, or why it is not sound.
    static base::Result<std::shared_ptr<AssetBundleManifest>> FromJson(const nlohmann::json& json);
    // The same checks, for builders: throws std::invalid_argument.
    static std::shared_ptr<AssetBundleManifest> Create(std::vector<BundleInfo> bundles);
    nlohmann::json ToJson() const;

    // In the listed order.
    std::vector<std::string> GetAllAssetBundles() const;
    // Empty for unknown names.
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    // Direct dependencies first, in their order, then theirs, breadth first; each name once.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
    // Zero for unknown names or when not recorded.
    Hash128 GetAssetBundleHash(std::string_view bundle) const;
    std::uint32_t GetAssetBundleCrc(std::string_view bundle) const;

    explicit AssetBundleManifest(std::vector<BundleInfo> bundles);

private:
    static base::Status Check(const std::vector<BundleInfo>& bundles);
    const BundleInfo* Find(std::string_view bundle) const;

    std::vector<BundleInfo> bundles_;
    std::map<std::string, std::size_t, std::less<>> byName_;
    std::map<std::string, std::vector<std::string>, std::less<>> allDependencies_;
};

}  // namespace engine
