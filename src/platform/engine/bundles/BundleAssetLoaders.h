#pragma once
// How a bundle entry becomes an asset: one loader per entry type, process-wide.
//
// Built in: "TextAsset" (the file's bytes), "Prefab" (a template made by a registered template
// builder, BundleBuilders.h) and "AssetBundleManifest". Data assets register a JSON loader; the
// same loader usually serves Resources too:
//
//   engine::RegisterDataAsset<StickerData>([](const nlohmann::json& j, const std::string& name) {
//       return std::make_shared<StickerData>(StickerData::FromJson(j));
//   });
//
// Loaders run on the main thread. A loader that throws or gives nullptr fails the load (logged).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"
#include "platform/engine/TypeName.h"
#include "platform/engine/bundles/BundleArchive.h"

namespace engine {

struct BundleAssetSource {
    const std::string& bundle;
    const BundleEntry& entry;
    // The entry's file; empty for scenes and templates.
    std::span<const std::uint8_t> bytes;
    // Reads false once the bundle has been unloaded (templates check it when built).
    std::shared_ptr<const bool> bundleLoaded;
};

class BundleAssetLoaders {
public:
    using Loader = std::function<std::shared_ptr<Object>(const BundleAssetSource& source)>;
    template <class T>
    using JsonLoader = std::function<std::shared_ptr<T>(const nlohmann::json& json, const std::string& name)>;

    // Registers (or replaces) the loader of a type.
    static void Register(std::string typeName, Loader loader);

    // A loader over the entry's file read as JSON.
    template <class T>
    static void RegisterJson(JsonLoader<T> loader, std::string typeName = TypeNameOf<T>()) {
        static_assert(std::is_base_of_v<Object, T>, "bundle assets are engine objects");
        Register(std::move(typeName), [loader = std::move(loader)](const BundleAssetSource& source) -> std::shared_ptr<Object> {
            return loader(ParseJson(source), source.entry.name);
        });
    }

    static bool IsRegistered(std::string_view typeName);

    // The entry as an asset, named after the entry; nullptr (logged) when its type has no
    // loader or the loader fails.
    static std::shared_ptr<Object> Load(const BundleAssetSource& source);

    // The entry's file as JSON; throws std::runtime_error when it is not JSON.
    static nlohmann::json ParseJson(const BundleAssetSource& source);
};

// Registers one JSON loader for a data asset type with Resources and with bundles.
template <class T>
void RegisterDataAsset(BundleAssetLoaders::JsonLoader<T> loader, std::string typeName = TypeNameOf<T>()) {
    Resources::RegisterJsonLoader<T>(loader, typeName);
    BundleAssetLoaders::RegisterJson<T>(std::move(loader), std::move(typeName));
}

}  // namespace engine
