#pragma once
// The bundle loader: local bundles from the packaged-files folder's "Bundles" sub-folder with
// their manifest dependencies, remote bundles through the registered remote provider, one
// cache with reference counts (AssetBundleCache.h has the counting rule).
//
// - Names must be valid bundle names (BundleArchive::IsValidBundleName): no separators, no
//   "..". Anything else is refused before it reaches a path; the request ends with none.
// - Each bundle is read or downloaded at most once at a time: loads of a name in flight join it.
// - A load that fails (missing or damaged file, a dependency that did not load, a download that
//   delivered nothing) is never cached and holds no reference; the next load tries again. Every
//   request ends; none waits for ever.
// - The manifest bundle "Bundles" is read when the provider is made. Without it every load fails
//   with that reason (logged at start and with each refused load).
// Main thread only.

#include <map>
#include <memory>
#include <string>

#include "content/AssetBundleCache.h"
#include "content/DebugInterface.h"
#include "content/IBundleResourcesProvider.h"

namespace engine {
class AssetBundleManifest;
class AssetBundleCreateRequest;
}  // namespace engine

namespace kl {

class BundleResourcesProvider : public IBundleResourcesProvider {
public:
    BundleResourcesProvider();
    ~BundleResourcesProvider() override;

    // Reads the manifest; called once by the constructor.
    void Init();

    void UnloadBundle(const std::string& bundleName) override;
    AssetBundleHold LoadBundleForAssets(const std::string& bundleName) override;
    std::shared_ptr<SceneLoadRequest> LoadScene(const std::string& bundleName, const std::string& sceneName,
                                                engine::LoadSceneMode mode) override;
    std::shared_ptr<engine::AsyncOperation> UnloadScene(const std::string& bundleName, const std::string& sceneName) override;
    void SetRemoteProvider(std::shared_ptr<IRemoteBundleProvider> remoteProvider) override;

    // Synchronous load of a local bundle with its dependencies; adds one reference when it
    // delivers. A remote name is answered only from the cache.
    std::shared_ptr<engine::AssetBundle> LoadBundle(const std::string& bundleName) override;
    // Every delivered request adds one reference; release it with UnloadBundle.
    virtual std::shared_ptr<BundleLoadRequest> LoadBundleAsync(const std::string& bundleName);

    // Why loading is impossible (no manifest); empty when it is possible.
    const std::string& InitError() const { return initError_; }
    const AssetBundleCache& Cache() const { return *assetBundleCache_; }
    const DebugInterface& Debug() const { return *debugInterface_; }
    // Unloads every bundle but the manifest's and forgets the loads in flight.
    void UnloadAll();

private:
    struct RemoteDownload {
        std::shared_ptr<BundleLoadRequest> request;
        int joiners = 0;
    };

    std::shared_ptr<engine::AssetBundleCreateRequest> LoadBundleFromFileAsync(const std::string& bundleName, bool isDependency);
    std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> LoadBundleDependenciesAsync(const std::string& bundleName);
    bool IsRemote(const std::string& bundleName);
    // Why a name cannot be loaded at all; empty when it can.
    std::string CheckLoadable(const std::string& bundleName) const;
    // The request for a name that cannot be loaded: ended with none, the reason logged.
    std::shared_ptr<BundleLoadRequest> Refuse(const std::string& bundleName, const std::string& why);
    // The bundle when it and every dependency are in the cache and live; a bundle unloaded
    // behind the loader's back leaves the cache first.
    std::shared_ptr<engine::AssetBundle> CachedWithDependencies(const std::string& bundleName);
    void PinAll(const std::vector<std::string>& names);
    void UnpinAll(const std::vector<std::string>& names);

    std::shared_ptr<const engine::AssetBundleManifest> bundlesManifest_;
    std::shared_ptr<engine::AssetBundle> manifestBundle_;
    std::shared_ptr<AssetBundleCache> assetBundleCache_;
    std::shared_ptr<DebugInterface> debugInterface_;
    std::map<std::string, std::shared_ptr<engine::AssetBundleCreateRequest>> currentAsyncBundleLoadOperations_;
    std::map<std::string, RemoteDownload> currentDLCDownloadRequests_;
    std::shared_ptr<IRemoteBundleProvider> remoteProvider_;
    std::string initError_;
    // Late completions of loads started before UnloadAll are ignored.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace kl
