#pragma once
// Asset bundles: archives of assets, scenes and templates (BundleArchive.h has the file format),
// loaded from a file, from memory or through the download cache (BundleDownloadRequest.h).
//
//   auto bundle = AssetBundle::LoadFromFile(folder + "/hud");            // nullptr when refused
//   auto request = AssetBundle::LoadFromFileAsync(folder + "/page-1", crc);
//   request->AddCompletedHandler([](AsyncOperation& op) { ... });       // phase 6, a later frame
//   auto data = bundle->LoadAsset<StickerData>("sticker_12");           // nullptr when not a T
//   auto all = bundle->LoadAllAssetsAsync<StickerData>();
//   SceneManager::LoadSceneAsync("HudScene");                           // scenes of loaded bundles
//   bundle->Unload(true);                                               // its assets read as null
//
// Rules:
//  - A file that is truncated, corrupt, not a bundle or (with a crc other than 0) whose CRC-32
//    differs is refused: the sync forms give nullptr, the async form completes with no bundle and
//    error() tells why; the reason is logged. Failures are not remembered: a later load tries again.
//  - One bundle of a name is loaded at a time. Loading a file whose bundle is already loaded with
//    the same contents (same CRC-32) gives the loaded bundle again; other contents under a loaded
//    name are refused ("another bundle named ... is already loaded").
//  - Async loads read and check the file on a worker thread and complete in phase 6 of a later
//    frame, never inside the call. Two async loads of one file (and crc) share one read; a sync
//    load of a file whose async load is running waits for that read and returns its bundle (the
//    async request still completes in phase 6).
//  - Asset loads: by entry name (or file path) and type; a name held only as another type gives
//    nullptr; the async forms complete in phase 6 of a later frame. Loaded assets are kept by the
//    bundle, so the same entry gives the same object.
//  - Scene entries are loaded through SceneManager by name (or by their path, GetAllScenePaths)
//    while their bundle is loaded. Templates are "Prefab" assets, built only while it is loaded.
//  - Unload(true) marks every asset loaded from the bundle destroyed (their Refs read null);
//    Unload(false) leaves them to whoever holds them. Either way the bundle's Refs read null, its
//    scenes are no longer found and its name may be loaded again.
// Main thread only, except WaitForBackgroundWork.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Object.h"
#include "platform/engine/bundles/BundleArchive.h"

namespace engine {

class AssetBundle;

namespace detail {
class AssetBundleRegistry;
}

// An asynchronous bundle load.
class AssetBundleCreateRequest final : public AsyncOperation {
public:
    // Once done: the bundle, or nullptr when the load failed.
    const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }
    // Why the load failed; empty otherwise.
    const std::string& error() const { return error_; }

private:
    friend class detail::AssetBundleRegistry;
    std::shared_ptr<AssetBundle> bundle_;
    std::string error_;
};

// An asynchronous asset load from a bundle.
class AssetBundleRequest final : public AsyncOperation {
public:
    // The first asset found, or nullptr.
    std::shared_ptr<Object> asset() const { return assets_.empty() ? nullptr : assets_.front(); }
    template <class T>
    std::shared_ptr<T> Asset() const {
        return std::dynamic_pointer_cast<T>(asset());
    }
    // Every asset found (the one asked for, or all of the type).
    const std::vector<std::shared_ptr<Object>>& allAssets() const { return assets_; }

private:
    friend class detail::AssetBundleRegistry;
    std::vector<std::shared_ptr<Object>> assets_;
};

class AssetBundle final : public Object, public std::enable_shared_from_this<AssetBundle> {
public:
    // Whether an asset is of the type asked for.
    using TypeTest = bool (*)(const Object& asset);
    template <class T>
    static bool IsA(const Object& asset) {
        return dynamic_cast<const T*>(&asset) != nullptr;
    }

    // --- loading bundles --------------------------------------------------------------------
    // crc 0: no check of the whole file.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::uint32_t crc = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, std::uint32_t crc = 0);
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

    // "<packaged-files folder>/Bundles/<name>", where the build puts its bundles; "" for a name
    // that is not a valid bundle name, so that outside names never reach another folder.
    static std::string PackagedPath(std::string_view bundleName);

    // In the order they were loaded.
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
    // nullptr when no bundle of that name is loaded.
    static std::shared_ptr<AssetBundle> FindLoaded(std::string_view name);
    static void UnloadAllAssetBundles(bool unloadAllObjects);

    // Blocks until no background read is running, or maxWait passed; true when none is. For
    // drivers and tests that step frames and must not guess how long a read takes.
    static bool WaitForBackgroundWork(std::chrono::milliseconds maxWait);

    // --- the bundle -------------------------------------------------------------------------
    bool isLoaded() const { return *loaded_; }
    // True when it holds scenes and nothing else.
    bool isStreamedSceneAssetBundle() const;
    // CRC-32 of the file it was read from.
    std::uint32_t crc() const { return crc_; }
    const std::vector<BundleEntry>& entries() const { return entries_; }
    bool Contains(std::string_view name) const;
    // Names of the entries that are not scenes, in index order, each once.
    std::vector<std::string> GetAllAssetNames() const;
    // "Assets/Bundles/<bundle>/<scene>.moxel" for each scene entry.
    std::vector<std::string> GetAllScenePaths() const;

    // --- loading assets (nullptr / empty once unloaded) -------------------------------------
    std::shared_ptr<Object> LoadAsset(std::string_view name) { return LoadMatching(name, nullptr); }
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) {
        return std::dynamic_pointer_cast<T>(LoadMatching(name, &IsA<T>));
    }
    std::vector<std::shared_ptr<Object>> LoadAllAssets() { return LoadAllMatching(nullptr); }
    template <class T>
    std::vector<std::shared_ptr<T>> LoadAllAssets() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& asset : LoadAllMatching(&IsA<T>)) out.push_back(std::dynamic_pointer_cast<T>(asset));
        return out;
    }
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) { return StartLoad(name, false, nullptr); }
    template <class T>
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) {
        return StartLoad(name, false, &IsA<T>);
    }
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync() { return StartLoad({}, true, nullptr); }
    template <class T>
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync() {
        return StartLoad({}, true, &IsA<T>);
    }

    // A second call does nothing.
    void Unload(bool unloadAllLoadedObjects);

    // Made by the loads above.
    struct Key {
    private:
        friend class detail::AssetBundleRegistry;
        Key() = default;
    };
    AssetBundle(Key, BundleContents contents);
    ~AssetBundle() override;

    // Scene entries, for the scene resolver: the entry of that name or path, or nullptr.
    const BundleEntry* FindScene(std::string_view nameOrPath) const;
    std::string ScenePath(const BundleEntry& scene) const;
    const std::shared_ptr<bool>& loadedFlag() const { return loaded_; }

private:
    friend class detail::AssetBundleRegistry;

    std::shared_ptr<Object> LoadMatching(std::string_view name, TypeTest test);
    std::vector<std::shared_ptr<Object>> LoadAllMatching(TypeTest test);
    std::shared_ptr<Object> LoadEntry(std::size_t index);
    std::shared_ptr<AssetBundleRequest> StartLoad(std::string_view name, bool all, TypeTest test);
    // Unload without telling the registry.
    void Release(bool unloadAllLoadedObjects);

    std::vector<BundleEntry> entries_;
    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::uint32_t crc_ = 0;
    std::shared_ptr<bool> loaded_ = std::make_shared<bool>(true);
    std::map<std::size_t, std::shared_ptr<Object>> assets_;
};

}  // namespace engine
