/*
 * Keeps loaded bundles and their reference counts in two maps keyed by name. A counter may exist
 * before its bundle does, because pins and references from dependents can come first. Releases and
 * unpins lower one count and then go through ReleaseIfUnheld, which unloads the bundle once the
 * total is zero. Unloading drops one reference from each dependency, so a single release can empty
 * a whole chain.
 */
#include "content/AssetBundleCache.h"

#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/AssetBundleManifest.h"

namespace kl {

AssetBundleCache::AssetBundleCache(std::shared_ptr<const engine::AssetBundleManifest> manifest)
    : manifest_(std::move(manifest)) {}

bool AssetBundleCache::TryGetBundle(const std::string& name, std::shared_ptr<engine::AssetBundle>& bundle) const {
    auto found = loadedBundles_.find(name);
    if (found == loadedBundles_.end()) return false;
    bundle = found->second;
    return true;
}

bool AssetBundleCache::IsBundleLoaded(const std::string& name) const { return loadedBundles_.contains(name); }

std::vector<std::string> AssetBundleCache::DependenciesOf(const std::string& name) const {
    // Without a manifest every bundle counts as having no dependencies.
    return manifest_ ? manifest_->GetAllDependencies(name) : std::vector<std::string>{};
}

void AssetBundleCache::AddBundle(const std::string& name, std::shared_ptr<engine::AssetBundle> bundle, bool /*isDependency*/) {
    if (!bundle) return;
    auto found = loadedBundles_.find(name);
    if (found != loadedBundles_.end()) {
        // The engine hands the loaded bundle again for a second load of the same file.
        if (found->second == bundle) return;
        engine::Log::Error("Can not load two bundles with the same name!");
        bundle->Unload(true);
        return;
    }
    loadedBundles_.emplace(name, std::move(bundle));
    // Creates a zero counter, or keeps one that pins or dependents have already raised. The load's
    // own reference is not added here; that takes a separate AddOwnReference call.
    referenceCounters_[name];
    // A dependency need not be loaded yet: its counter waits for it.
    for (const auto& dependency : DependenciesOf(name)) AddReferenceToBundle(dependency);
}

void AssetBundleCache::AddOwnReference(const std::string& name) { ++referenceCounters_[name].own; }

void AssetBundleCache::Pin(const std::string& name) { ++referenceCounters_[name].pins; }

void AssetBundleCache::Unpin(const std::string& name) {
    auto found = referenceCounters_.find(name);
    // An unpin without a matching pin is ignored, so the count can't go negative.
    if (found == referenceCounters_.end() || found->second.pins <= 0) return;
    --found->second.pins;
    ReleaseIfUnheld(name);
}

void AssetBundleCache::AddReferenceToBundle(const std::string& name) { ++referenceCounters_[name].fromDependents; }

void AssetBundleCache::RemoveReferenceToBundle(const std::string& name) {
    auto found = referenceCounters_.find(name);
    if (found == referenceCounters_.end() || found->second.fromDependents <= 0) {
        engine::Log::Error("There isn't a reference counter for " + name);
        return;
    }
    --found->second.fromDependents;
    ReleaseIfUnheld(name);
}

void AssetBundleCache::RemoveBundle(const std::string& name, bool ignoreReferenceCount) {
    if (!loadedBundles_.contains(name)) {
        engine::Log::Warning(name + " is already unloaded!");
        return;
    }
    if (ignoreReferenceCount) {
        Unload(name);
        return;
    }
    Counts& counts = referenceCounters_[name];
    if (counts.own <= 0) {
        engine::Log::Warning(name + " has no reference of its own left to release");
        return;
    }
    --counts.own;
    ReleaseIfUnheld(name);
}

void AssetBundleCache::ReleaseIfUnheld(const std::string& name) {
    auto counts = referenceCounters_.find(name);
    // With own 1 and fromDependents 1, a caller's release leaves a total of 1 and the bundle
    // stays.
    if (counts != referenceCounters_.end() && counts->second.Total() > 0) return;
    if (!loadedBundles_.contains(name)) {
        // A counter without a bundle (a load that never arrived) holds nothing.
        if (counts != referenceCounters_.end()) referenceCounters_.erase(counts);
        return;
    }
    Unload(name);
}

void AssetBundleCache::Unload(const std::string& name) {
    auto found = loadedBundles_.find(name);
    if (found == loadedBundles_.end()) return;
    // The bundle and its counter leave the maps before the dependencies are released, since that
    // can re-enter Unload and change both maps.
    std::shared_ptr<engine::AssetBundle> bundle = std::move(found->second);
    loadedBundles_.erase(found);
    referenceCounters_.erase(name);
    bundle->Unload(true);
    // The list holds indirect dependencies too. If A needs B and B needs C, C starts with two
    // references, from A and B. When A goes, B drops to zero and unloads, taking C to 1, and A's
    // own reference to C takes it to 0.
    for (const auto& dependency : DependenciesOf(name)) RemoveReferenceToBundle(dependency);
}

AssetBundleCache::Counts AssetBundleCache::CountsOf(const std::string& name) const {
    auto found = referenceCounters_.find(name);
    return found == referenceCounters_.end() ? Counts{} : found->second;
}

std::vector<std::string> AssetBundleCache::LoadedNames() const {
    std::vector<std::string> names;
    for (const auto& [name, bundle] : loadedBundles_) names.push_back(name);
    return names;
}

void AssetBundleCache::Clear() {
    // Counts are dropped rather than walked down, so no release cascades while the bundles unload.
    auto bundles = std::move(loadedBundles_);
    loadedBundles_.clear();
    referenceCounters_.clear();
    for (auto& [name, bundle] : bundles) bundle->Unload(true);
}

}  // namespace kl
