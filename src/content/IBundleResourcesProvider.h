#pragma once
// What the bundle loader's facade (BundleResources.h) forwards to. The typed operations are
// written once here over the untyped ones an implementation supplies.

#include <functional>
#include <memory>
#include <string>

#include "content/AssetLoadRequest.h"
#include "content/SceneLoadRequest.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Scene.h"
#include "platform/engine/bundles/AssetBundle.h"

namespace kl {

class BundleLoadRequest;
class IRemoteBundleProvider;

class IBundleResourcesProvider {
public:
    // A bundle load made for an asset load, and how to give its reference back when the asset
    // load delivers nothing.
    struct AssetBundleHold {
        std::shared_ptr<BundleLoadRequest> request;
        std::function<void()> release;
    };

    virtual ~IBundleResourcesProvider() = default;

    virtual void UnloadBundle(const std::string& bundleName) = 0;
    // Synchronous, local bundles only; one reference when it delivers.
    virtual std::shared_ptr<engine::AssetBundle> LoadBundle(const std::string& bundleName) = 0;
    virtual AssetBundleHold LoadBundleForAssets(const std::string& bundleName) = 0;
    virtual std::shared_ptr<SceneLoadRequest> LoadScene(const std::string& bundleName, const std::string& sceneName,
                                                        engine::LoadSceneMode mode) = 0;
    virtual std::shared_ptr<engine::AsyncOperation> UnloadScene(const std::string& bundleName, const std::string& sceneName) = 0;
    virtual void SetRemoteProvider(std::shared_ptr<IRemoteBundleProvider> remoteProvider) = 0;

    // Synchronous, local bundles only; null (and nothing held) when the bundle or a T asset of
    // that name or path is missing.
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& bundleName, const std::string& assetPath) {
        std::shared_ptr<engine::AssetBundle> bundle = LoadBundle(bundleName);
        if (!bundle) return nullptr;
        std::shared_ptr<T> asset = bundle->template LoadAsset<T>(assetPath);
        if (!asset) UnloadBundle(bundleName);
        return asset;
    }
    template <class T>
    std::shared_ptr<AssetLoadRequest<T>> LoadAssetAsync(const std::string& bundleName, const std::string& assetName) {
        AssetBundleHold hold = LoadBundleForAssets(bundleName);
        return AssetLoadRequest<T>::Create(std::move(hold.request), bundleName, assetName, false, std::move(hold.release));
    }
    template <class T>
    std::shared_ptr<AssetLoadRequest<T>> LoadAllAssetsAsync(const std::string& bundleName) {
        AssetBundleHold hold = LoadBundleForAssets(bundleName);
        return AssetLoadRequest<T>::Create(std::move(hold.request), bundleName, std::string(), true, std::move(hold.release));
    }
};

}  // namespace kl
