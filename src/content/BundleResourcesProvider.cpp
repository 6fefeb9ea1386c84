/*
 * Turns a bundle name into a loaded, counted bundle: the name is checked, looked up in the cache,
 * then fetched through the remote provider or read from the packaged files with its dependencies.
 * While a fetch runs, pins hold the names; the resolver given to BundleLoadRequest swaps them for
 * a lasting reference, or for nothing on failure. File completions fill the cache before those
 * resolvers look into it. Scene and asset loads build on LoadBundleAsync and carry a callback to
 * UnloadBundle. Callbacks that outlive their call watch generation_ and do nothing once it has
 * been replaced or destroyed.
 */
#include "content/BundleResourcesProvider.h"

#include <utility>

#include "content/BundleLoadRequest.h"
#include "content/IRemoteBundleProvider.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/AssetBundleManifest.h"
#include "platform/engine/bundles/BundleArchive.h"

namespace kl {
namespace {

constexpr const char* TAG = "[BundleResources] ";

// The answer to an unload that has nothing to wait for.
class FinishedOperation final : public engine::AsyncOperation {
public:
    // Ended from construction on, so UnloadScene can answer with an operation instead of null.
    FinishedOperation() { Complete(); }
};

}  // namespace

BundleResourcesProvider::BundleResourcesProvider() { Init(); }

// The manifest bundle is held outside the cache, so UnloadAll does not reach it and it is unloaded
// by hand, last.
BundleResourcesProvider::~BundleResourcesProvider() {
    UnloadAll();
    if (manifestBundle_) manifestBundle_->Unload(true);
}

void BundleResourcesProvider::Init() {
    const std::string path = engine::AssetBundle::PackagedPath(engine::AssetBundleManifest::BUNDLE_NAME);
    manifestBundle_ = engine::AssetBundle::LoadFromFile(path);
    if (!manifestBundle_) {
        initError_ = "the bundle manifest \"Bundles\" is missing or damaged (" + path + ")";
    } else {
        bundlesManifest_ = manifestBundle_->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::ASSET_NAME);
        if (!bundlesManifest_) initError_ = "the manifest bundle holds no bundle manifest (" + path + ")";
    }
    // initError_ is also the switch CheckLoadable tests. Nothing clears it, so a failed manifest
    // read refuses all later loads of this provider.
    if (!initError_.empty()) engine::Log::Error(TAG + initError_ + "; no bundle can be loaded");
    // Made even when the manifest is null, because UnloadBundle and Cache() use the pointer
    // without a test.
    assetBundleCache_ = std::make_shared<AssetBundleCache>(bundlesManifest_);
    debugInterface_ = std::make_shared<DebugInterface>(assetBundleCache_);
    currentAsyncBundleLoadOperations_.clear();
    currentDLCDownloadRequests_.clear();
}

std::string BundleResourcesProvider::CheckLoadable(const std::string& bundleName) const {
    if (!initError_.empty()) return initError_;
    // Names become file names: only plain names are taken.
    if (!engine::BundleArchive::IsValidBundleName(bundleName) || bundleName == engine::AssetBundleManifest::BUNDLE_NAME) {
        // The manifest's own name is refused too: that bundle belongs to manifestBundle_ and has
        // no count in the cache.
        return "not a bundle name";
    }
    return {};
}

// Gives back an ended request rather than null, so callers can wait on a refused load just as on
// any other.
std::shared_ptr<BundleLoadRequest> BundleResourcesProvider::Refuse(const std::string& bundleName, const std::string& why) {
    engine::Log::Error("Can not load bundle " + bundleName + ": " + why);
    return BundleLoadRequest::FromBundle(nullptr);
}

bool BundleResourcesProvider::IsRemote(const std::string& bundleName) {
    if (!remoteProvider_) return false;
    // Starts as false, so a provider call that never gets to assign it leaves the name treated as
    // a packaged bundle.
    bool remote = false;
    engine::SafeCall("BundleResources", "IsRemoteBundle", [&] { remote = remoteProvider_->IsRemoteBundle(bundleName); });
    return remote;
}

// Null means "go and load", not "failed": with the main bundle cached and one dependency absent it
// still answers null, and the caller then reads just what is absent. Adds no reference; that is
// left to the caller.
std::shared_ptr<engine::AssetBundle> BundleResourcesProvider::CachedWithDependencies(const std::string& bundleName) {
    std::shared_ptr<engine::AssetBundle> bundle;
    if (!assetBundleCache_->TryGetBundle(bundleName, bundle)) return nullptr;
    if (!bundle->isLoaded()) {
        engine::Log::Warning(bundleName + " was unloaded outside the bundle loader; loading it again");
        // The dead entry must go, or the load that follows would find it with TryGetBundle and
        // skip reading the file.
        assetBundleCache_->RemoveBundle(bundleName, true);
        return nullptr;
    }
    for (const auto& dependency : assetBundleCache_->DependenciesOf(bundleName)) {
        std::shared_ptr<engine::AssetBundle> loaded;
        if (!assetBundleCache_->TryGetBundle(dependency, loaded) || !loaded->isLoaded()) return nullptr;
    }
    return bundle;
}

// Pins go by name and may be set before the bundle is in the cache. Each PinAll needs one UnpinAll
// over the same names, which is why callers keep their list.
void BundleResourcesProvider::PinAll(const std::vector<std::string>& names) {
    for (const auto& name : names) assetBundleCache_->Pin(name);
}

void BundleResourcesProvider::UnpinAll(const std::vector<std::string>& names) {
    for (const auto& name : names) assetBundleCache_->Unpin(name);
}

std::shared_ptr<BundleLoadRequest> BundleResourcesProvider::LoadBundleAsync(const std::string& bundleName) {
    if (std::string why = CheckLoadable(bundleName); !why.empty()) return Refuse(bundleName, why);

    if (auto cached = CachedWithDependencies(bundleName)) {
        // A request over a bundle at hand runs no resolver, so the reference has to be added here.
        assetBundleCache_->AddOwnReference(bundleName);
        return BundleLoadRequest::FromBundle(std::move(cached));
    }

    std::weak_ptr<int> alive = generation_;
    if (IsRemote(bundleName)) {
        auto inFlight = currentDLCDownloadRequests_.find(bundleName);
        if (inFlight != currentDLCDownloadRequests_.end()) {
            // The joiner gets the same request object, whose resolver runs once for everybody. The
            // count tells it how many references to hand out.
            ++inFlight->second.joiners;
            assetBundleCache_->Pin(bundleName);
            return inFlight->second.request;
        }
        std::shared_ptr<IBundleDownloadRequest> download;
        engine::SafeCall("BundleResources", "DownloadBundle", [&] { download = remoteProvider_->DownloadBundle(bundleName); });
        if (!download) return Refuse(bundleName, "the remote provider started no download");
        // Pinned only after a download has really started, so the refusal above has nothing to
        // undo.
        assetBundleCache_->Pin(bundleName);
        RemoteDownload& entry = currentDLCDownloadRequests_[bundleName];
        entry.joiners = 1;
        entry.request =
            BundleLoadRequest::FromDownload(download, [this, alive, bundleName](std::shared_ptr<engine::AssetBundle> arrived) {
                // Tested before any member is touched, as the provider itself may be gone by now.
                if (alive.expired()) return std::shared_ptr<engine::AssetBundle>();
                int joiners = 0;
                // Takes the count and removes the entry in one step, so a load made from here on
                // cannot join a download that has ended.
                if (auto node = currentDLCDownloadRequests_.extract(bundleName)) joiners = node.mapped().joiners;
                std::shared_ptr<engine::AssetBundle> delivered;
                if (arrived) {
                    assetBundleCache_->AddBundle(bundleName, std::move(arrived), false);
                    // Read back so that callers receive the object the cache counts.
                    assetBundleCache_->TryGetBundle(bundleName, delivered);
                } else {
                    // Never cached: the next load downloads again.
                    engine::Log::Error("Can not load bundle " + bundleName + ": its download delivered no bundle");
                }
                // Three loads of one name during a single download give joiners = 3 and three
                // pins. On success this adds three references and drops three pins, to be matched
                // by three UnloadBundle calls; on failure only the pins go. The reference comes
                // before the unpin so that the bundle is held throughout.
                for (int i = 0; i < joiners; ++i) {
                    if (delivered) assetBundleCache_->AddOwnReference(bundleName);
                    assetBundleCache_->Unpin(bundleName);
                }
                return delivered;
            });
        return entry.request;
    }

    // Local: the main bundle and every dependency not yet in the cache, read in parallel.
    std::vector<std::string> held = assetBundleCache_->DependenciesOf(bundleName);
    held.push_back(bundleName);
    // Pinned before any read starts and until the resolver has run, so what is already cached
    // stays held while the rest is read.
    PinAll(held);
    std::shared_ptr<engine::AssetBundle> mainAtHand;
    std::shared_ptr<engine::AssetBundleCreateRequest> mainLoad;
    // Either mainAtHand or mainLoad is used. With the main bundle cached and one of three
    // dependencies absent, there is no main read and a single dependency read.
    if (!assetBundleCache_->TryGetBundle(bundleName, mainAtHand)) mainLoad = LoadBundleFromFileAsync(bundleName, false);
    auto dependencyLoads = LoadBundleDependenciesAsync(bundleName);
    return BundleLoadRequest::FromFileLoads(
        std::move(mainLoad), std::move(dependencyLoads), std::move(mainAtHand),
        [this, alive, bundleName, held](std::shared_ptr<engine::AssetBundle> arrived) {
            if (alive.expired()) return std::shared_ptr<engine::AssetBundle>();
            std::shared_ptr<engine::AssetBundle> delivered;
            std::string missing;
            // Arriving is not enough: the reference is counted in the cache, so the bundle must be
            // found there too.
            if (!arrived || !assetBundleCache_->TryGetBundle(bundleName, delivered)) {
                missing = bundleName;
                delivered.reset();
            }
            // The request ends when all reads have finished, well or badly, so a failed dependency
            // shows only by its absence from the cache. The first one found absent is reported.
            for (const auto& dependency : assetBundleCache_->DependenciesOf(bundleName)) {
                if (!missing.empty()) break;
                if (!assetBundleCache_->IsBundleLoaded(dependency)) missing = dependency;
            }
            if (missing.empty()) {
                assetBundleCache_->AddOwnReference(bundleName);
            } else {
                delivered.reset();
                // A failed read of the main bundle was already logged by the handler in
                // LoadBundleFromFileAsync.
                if (missing != bundleName)
                    engine::Log::Error("Can not load bundle " + bundleName + ": its dependency " + missing + " did not load");
            }
            UnpinAll(held);
            return delivered;
        });
}

std::shared_ptr<engine::AssetBundleCreateRequest> BundleResourcesProvider::LoadBundleFromFileAsync(const std::string& bundleName,
                                                                                                   bool isDependency) {
    auto inFlight = currentAsyncBundleLoadOperations_.find(bundleName);
    // A joined read keeps the isDependency value of the call that started it.
    if (inFlight != currentAsyncBundleLoadOperations_.end()) return inFlight->second;
    auto operation = engine::AssetBundle::LoadFromFileAsync(engine::AssetBundle::PackagedPath(bundleName));
    // Entered before the handler is added, since the handler erases the entry; the other way
    // round, a handler that ran at once would leave an ended read behind.
    currentAsyncBundleLoadOperations_[bundleName] = operation;
    std::weak_ptr<int> alive = generation_;
    // Added first: the bundle is in the cache before any request waiting for it ends.
    operation->AddCompletedHandler([this, alive, bundleName, isDependency](engine::AsyncOperation& op) {
        if (alive.expired()) return;
        auto& load = static_cast<engine::AssetBundleCreateRequest&>(op);
        if (load.assetBundle()) {
            assetBundleCache_->AddBundle(bundleName, load.assetBundle(), isDependency);
        } else {
            engine::Log::Error("Can not load bundle " + bundleName + ": " + load.error());
        }
        // Erased after success and failure alike. A failed name is then neither cached nor in
        // flight, and the next load reads the file again.
        currentAsyncBundleLoadOperations_.erase(bundleName);
    });
    return operation;
}

std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> BundleResourcesProvider::LoadBundleDependenciesAsync(
    const std::string& bundleName) {
    std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> loads;
    for (const auto& dependency : assetBundleCache_->DependenciesOf(bundleName)) {
        // A dependency still being read is not skipped here: the call below returns its running
        // operation, so this request waits for it as well.
        if (assetBundleCache_->IsBundleLoaded(dependency)) continue;
        loads.push_back(LoadBundleFromFileAsync(dependency, true));
    }
    return loads;
}

std::shared_ptr<engine::AssetBundle> BundleResourcesProvider::LoadBundle(const std::string& bundleName) {
    if (std::string why = CheckLoadable(bundleName); !why.empty()) {
        engine::Log::Error("Can not load bundle " + bundleName + ": " + why);
        return nullptr;
    }
    // Asked before IsRemote, so a remote bundle that was downloaded earlier can still be delivered
    // synchronously.
    if (auto cached = CachedWithDependencies(bundleName)) {
        assetBundleCache_->AddOwnReference(bundleName);
        return cached;
    }
    if (IsRemote(bundleName)) {
        // Its packaged copy, if any, is not the version the game downloads.
        engine::Log::Error("Can not load bundle " + bundleName + " synchronously: it is a remote bundle");
        return nullptr;
    }
    engine::Log::Info("Loading bundle: " + bundleName);
    std::vector<std::string> held = assetBundleCache_->DependenciesOf(bundleName);
    held.push_back(bundleName);
    PinAll(held);
    // A read in flight for the same file is joined by the engine, which hands the same bundle.
    auto loadOne = [this](const std::string& name, bool isDependency) {
        if (assetBundleCache_->IsBundleLoaded(name)) return;
        auto bundle = engine::AssetBundle::LoadFromFile(engine::AssetBundle::PackagedPath(name));
        if (bundle) assetBundleCache_->AddBundle(name, std::move(bundle), isDependency);
    };
    loadOne(bundleName, false);
    std::shared_ptr<engine::AssetBundle> delivered;
    // Dependencies are read only once the main bundle is in the cache; a failed main read costs no
    // further file access.
    if (assetBundleCache_->TryGetBundle(bundleName, delivered)) {
        for (const auto& dependency : assetBundleCache_->DependenciesOf(bundleName)) {
            loadOne(dependency, true);
            if (!assetBundleCache_->IsBundleLoaded(dependency)) {
                engine::Log::Error("Can not load bundle " + bundleName + ": its dependency " + dependency + " did not load");
                delivered.reset();
                break;
            }
        }
    }
    // Same order as in the async path: own reference first, then the pins.
    if (delivered) assetBundleCache_->AddOwnReference(bundleName);
    UnpinAll(held);
    return delivered;
}

void BundleResourcesProvider::UnloadBundle(const std::string& bundleName) {
    engine::Log::Info("Unloading bundle: " + bundleName);
    // Gives back one reference; the true form is used above for an entry whose bundle is already
    // dead.
    assetBundleCache_->RemoveBundle(bundleName, false);
}

IBundleResourcesProvider::AssetBundleHold BundleResourcesProvider::LoadBundleForAssets(const std::string& bundleName) {
    std::weak_ptr<int> alive = generation_;
    return {LoadBundleAsync(bundleName), [this, alive, bundleName] {
                // The generation test matters for counts as well: after load, UnloadAll and a
                // second load of the same name, a late release from the first load would otherwise
                // take away the second one's reference.
                if (!alive.expired()) UnloadBundle(bundleName);
            }};
}

std::shared_ptr<SceneLoadRequest> BundleResourcesProvider::LoadScene(const std::string& bundleName, const std::string& sceneName,
                                                                     engine::LoadSceneMode mode) {
    std::weak_ptr<int> alive = generation_;
    // The request gets the release because the bundle may load while its scene does not, and a
    // failed scene load must hold nothing.
    return SceneLoadRequest::Create(LoadBundleAsync(bundleName), sceneName, mode, [this, alive, bundleName] {
        if (!alive.expired()) UnloadBundle(bundleName);
    });
}

std::shared_ptr<engine::AsyncOperation> BundleResourcesProvider::UnloadScene(const std::string& bundleName,
                                                                             const std::string& sceneName) {
    std::shared_ptr<engine::AsyncOperation> operation = engine::SceneManager::UnloadSceneAsync(sceneName);
    if (!operation) operation = std::make_shared<FinishedOperation>();
    std::weak_ptr<int> alive = generation_;
    // The bundle goes once the scene has gone, also when the scene was not loaded at all.
    operation->AddCompletedHandler([this, alive, bundleName](engine::AsyncOperation&) {
        if (!alive.expired()) UnloadBundle(bundleName);
    });
    return operation;
}

void BundleResourcesProvider::SetRemoteProvider(std::shared_ptr<IRemoteBundleProvider> remoteProvider) {
    // Takes effect from the next load on; null makes every name a packaged one. Downloads already
    // running keep their requests.
    remoteProvider_ = std::move(remoteProvider);
}

void BundleResourcesProvider::UnloadAll() {
    // Comes first: generation_ is the sole owner of the old token, so replacing it expires all the
    // weak copies before the maps and the cache are emptied. Only the token's identity counts, not
    // its value.
    generation_ = std::make_shared<int>(0);
    currentAsyncBundleLoadOperations_.clear();
    currentDLCDownloadRequests_.clear();
    if (assetBundleCache_) assetBundleCache_->Clear();
}

}  // namespace kl
