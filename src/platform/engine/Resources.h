#pragma once
// Assets by path from the resources folder (assets/Resources by default; tests set another).
// Paths have no extension and use "/" ("KLInstanceManager/Pools"); the file is found by the
// extensions registered for the asked type. Assets are handed out as std::shared_ptr<T> and
// cached: the same path and type give the same object until UnloadAll. A Ref<T> made from an
// asset (T derived from Object) reads as null once the asset is unloaded and freed.
//
// Data assets are JSON files turned into a T by the loader registered for T:
//   Resources::RegisterJsonLoader<PoolConfig>([](const nlohmann::json& j, const std::string& name) {
//       return std::make_shared<PoolConfig>(PoolConfig::FromJson(j));
//   });
//   auto config = Resources::Load<PoolConfig>("KLInstanceManager/Pools");
//   auto all = Resources::LoadAll<PoolConfig>("KLInstanceManager");      // sorted by path
// A JSON object with a member "$type" is only an asset of the type registered under that name
// (default: the simple type name), so several kinds of data asset can share a folder.
//
// Text assets (TextAsset: .txt, .json, .bytes, .xml, .csv, .html, .htm, .yaml) come built in;
// other kinds (sprites from PNG, sounds from WAV/OGG) register a file loader by extension.
// Failed loads are logged and give nullptr. Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Object.h"
#include "platform/engine/TypeName.h"

namespace engine {

// The raw contents of a text (or binary) file.
class TextAsset : public Object {
public:
    TextAsset(std::string name, std::string contents) : Object(std::move(name)), contents_(std::move(contents)) {}
    const std::string& text() const { return contents_; }
    const std::string& bytes() const { return contents_; }

private:
    std::string contents_;
};

// A convenient base for data assets (it gives them a name and an identity); not required.
class ScriptableObject : public Object {};

namespace detail {
using ErasedLoader = std::function<std::shared_ptr<void>(const std::filesystem::path& file, const std::string& name)>;
void RegisterLoader(std::type_index type, std::vector<std::string> extensions, ErasedLoader loader, std::string jsonTypeName);
std::shared_ptr<void> LoadErased(std::type_index type, const std::string& path);
std::vector<std::shared_ptr<void>> LoadAllErased(std::type_index type, const std::string& folder);
nlohmann::json ReadJsonFile(const std::filesystem::path& file);
}  // namespace detail

class Resources {
public:
    template <class T>
    using JsonLoader = std::function<std::shared_ptr<T>(const nlohmann::json& json, const std::string& name)>;
    template <class T>
    using FileLoader = std::function<std::shared_ptr<T>(const std::filesystem::path& file, const std::string& name)>;

    // Registers (or replaces) the JSON loader of T; typeName is what "$type" must say.
    template <class T>
    static void RegisterJsonLoader(JsonLoader<T> loader, std::string typeName = TypeNameOf<T>()) {
        detail::RegisterLoader(
            typeid(T), {".json"},
            [loader = std::move(loader)](const std::filesystem::path& file, const std::string& name) -> std::shared_ptr<void> {
                auto asset = loader(detail::ReadJsonFile(file), name);
                Name(asset.get(), name);
                return asset;
            },
            std::move(typeName));
    }

    // Registers (or replaces) a loader of T for files with these extensions (".png"), tried in order.
    template <class T>
    static void RegisterFileLoader(std::vector<std::string> extensions, FileLoader<T> loader) {
        detail::RegisterLoader(
            typeid(T), std::move(extensions),
            [loader = std::move(loader)](const std::filesystem::path& file, const std::string& name) -> std::shared_ptr<void> {
                auto asset = loader(file, name);
                Name(asset.get(), name);
                return asset;
            },
            {});
    }

    template <class T>
    static std::shared_ptr<T> Load(const std::string& path) {
        return std::static_pointer_cast<T>(detail::LoadErased(typeid(T), path));
    }

    // Every T under the folder and its sub-folders, sorted by path; "" searches everything.
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAll(const std::string& folder) {
        std::vector<std::shared_ptr<T>> out;
        for (auto& asset : detail::LoadAllErased(typeid(T), folder)) out.push_back(std::static_pointer_cast<T>(asset));
        return out;
    }

    static std::filesystem::path RootFolder();
    // Also forgets the cache.
    static void SetRootFolder(std::filesystem::path folder);
    // Forgets every cached asset; objects still held elsewhere live on.
    static void UnloadAll();
    // Back to the default folder, with the cache forgotten (registered loaders stay). Tests.
    static void ResetForTests();

private:
    template <class A>
    static void Name(A* asset, const std::string& name) {
        if constexpr (std::is_base_of_v<Object, A>) {
            if (asset != nullptr && asset->name().empty()) asset->SetName(name);
        }
    }
};

}  // namespace engine
