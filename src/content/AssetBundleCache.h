#pragma once
// The bundles the bundle loader holds, with their reference counts.
//
// Counting rule: every load that delivers a bundle adds one reference of its own to the name
// (also a cache hit or a load that joined one in flight), and every caller releases once per
// load. A bundle in the cache also holds one reference to each of its dependencies (direct and
// indirect) from the moment it enters the cache until it leaves it. Loads in flight pin the
// names they wait for. A bundle leaves the cache, unloaded with everything loaded from it, only
// when its own references, the references of the bundles that depend on it and its pins are all
// zero. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class AssetBundle;
class AssetBundleManifest;
}  // namespace engine

namespace kl {

class AssetBundleCache {
public:
    struct Counts {
        std::int32_t own = 0;
        std::int32_t fromDependents = 0;
        std::int32_t pins = 0;
        std::int32_t Total() const { return own + fromDependents + pins; }
    };

    explicit AssetBundleCache(std::shared_ptr<const engine::AssetBundleManifest> manifest);

    bool TryGetBundle(const std::string& name, std::shared_ptr<engine::AssetBundle>& bundle) const;
    bool IsBundleLoaded(const std::string& name) const;
    // Stores a bundle that arrived. A new bundle takes one reference to each of its dependencies;
    // the same bundle again changes nothing; another bundle under a loaded name is refused
    // ("Can not load two bundles with the same name!") and unloaded unless the engine shares it.
    void AddBundle(const std::string& name, std::shared_ptr<engine::AssetBundle> bundle, bool isDependency);
    // A caller's release: one own reference less, then the bundle leaves when nothing holds it.
    // A name that is not loaded only warns (" is already unloaded!"), and so does a name that has
    // no own reference left: a release never takes a reference another bundle holds.
    // ignoreReferenceCount: unload at once whatever the counts.
    void RemoveBundle(const std::string& name, bool ignoreReferenceCount);

    // One own reference for a load that delivered the bundle.
    void AddOwnReference(const std::string& name);
    // Pins keep names in the cache while loads that need them run.
    void Pin(const std::string& name);
    // The pin goes; the bundle leaves when nothing else holds it.
    void Unpin(const std::string& name);

    Counts CountsOf(const std::string& name) const;
    std::vector<std::string> LoadedNames() const;
    // Dependencies of a bundle, direct and indirect, in the manifest's order.
    std::vector<std::string> DependenciesOf(const std::string& name) const;
    // Unloads every bundle (shutdown, tests).
    void Clear();

private:
    void AddReferenceToBundle(const std::string& name);
    void RemoveReferenceToBundle(const std::string& name);
    // Unloads the bundle when nothing holds it any more, then lets its dependencies go.
    void ReleaseIfUnheld(const std::string& name);
    void Unload(const std::string& name);

    std::map<std::string, std::shared_ptr<engine::AssetBundle>> loadedBundles_;
    std::map<std::string, Counts> referenceCounters_;
    std::shared_ptr<const engine::AssetBundleManifest> manifest_;
};

}  // namespace kl
