#pragma once
// The game's only way to bundles: scenes and assets by bundle name and asset name, released
// again by name. Forwards to one BundleResourcesProvider made on first use.
//
//   auto scene = kl::BundleResources::LoadScene("hud", "HudScene", engine::LoadSceneMode::Single);
//   co_await kl::WaitInstructionExtension::GetAwaiter(scene);
//   auto sprite = co_await kl::BundleResources::LoadAssetAsync<engine::Sprite>("page-1", "sticker_1")->GetAwaiter();
//   kl::BundleResources::UnloadBundle("page-1");   // once per load that delivered
//
// Counting rule (AssetBundleCache.h): every load that delivers adds one reference to its bundle
// (LoadScene, LoadAsset, LoadAssetAsync, LoadAllAssetsAsync, also on a cache hit); release once
// per such load, with UnloadScene for scenes and UnloadBundle otherwise. A load that delivers
// nothing (a failed scene load, a missing asset) holds nothing and needs no release.
// Main thread only.

#include <memory>
#include <string>

#include "content/AssetLoadRequest.h"
#include "content/BundleResourcesProvider.h"
#include "content/SceneLoadRequest.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Scene.h"

namespace kl {

class IRemoteBundleProvider;

class BundleResources {
public:
    static std::shared_ptr<SceneLoadRequest> LoadScene(const std::string& bundleName, const std::string& sceneName,
                                                       engine::LoadSceneMode mode);
    // Unloads the scene, then releases the bundle once; an operation that is already done when
    // the scene is not loaded (the bundle is still released).
    static std::shared_ptr<engine::AsyncOperation> UnloadScene(const std::string& bundleName, const std::string& sceneName);
    static void UnloadBundle(const std::string& bundleName);

    // Synchronous, packaged bundles only; null when missing or not a T.
    template <class T>
    static std::shared_ptr<T> LoadAsset(const std::string& bundleName, const std::string& assetPath) {
        return Provider().LoadAsset<T>(bundleName, assetPath);
    }
    template <class T>
    static std::shared_ptr<AssetLoadRequest<T>> LoadAssetAsync(const std::string& bundleName, const std::string& assetName) {
        return Provider().LoadAssetAsync<T>(bundleName, assetName);
    }
    template <class T>
    static std::shared_ptr<AssetLoadRequest<T>> LoadAllAssetsAsync(const std::string& bundleName) {
        return Provider().LoadAllAssetsAsync<T>(bundleName);
    }

    // Bundles this provider claims are obtained through it (the game's content-pack provider).
    static void SetRemoteProvider(std::shared_ptr<IRemoteBundleProvider> remoteProvider);

    // The provider, made (and its manifest read) on first use.
    static BundleResourcesProvider& Provider();
};

}  // namespace kl
