#pragma once
// The content-pack module (KLApp::DLC): content packs are bundles the studio's server describes
// by a metadata record and serves for download; they are kept in the engine's versioned bundle
// cache, so each version is downloaded once.
//
// Every callback runs once, on the main thread, never inside the call that started the work
// (except DeleteFromCache, see there).

#include <functional>
#include <memory>
#include <string>

namespace engine {
class AssetBundle;
}

namespace kl {

class DLCRequest;

class IDLCManager {
public:
    // The pack's bundle, or null when it could not be obtained.
    using BundleCallback = std::function<void(const std::shared_ptr<engine::AssetBundle>& bundle)>;
    // True when the pack's current version is in the versioned cache (or shipped).
    using CachedCallback = std::function<void(bool cached)>;

    virtual ~IDLCManager() = default;

    // Starts at the next main-thread turn: metadata (shipped copy, else the server, else the
    // cached copy), then the bundle (shipped file, else the versioned cache or a download).
    virtual std::shared_ptr<DLCRequest> Fetch(const std::string& dlcName, const std::string& variant,
                                              BundleCallback callback) = 0;
    virtual std::shared_ptr<DLCRequest> Fetch(const std::string& dlcName, BundleCallback callback) = 0;
    // Removes the pack's cached version and its cached metadata; the callback (may be null) runs
    // when done, inside the call.
    virtual void DeleteFromCache(const std::string& dlcName, const std::string& variant, std::function<void()> callback) = 0;
    virtual void DeleteFromCache(const std::string& dlcName, std::function<void()> callback) = 0;
    // As Fetch, but makes sure the pack's current version is in the versioned cache without
    // loading its bundle (so a bundle the game holds is never loaded or unloaded under it).
    virtual std::shared_ptr<DLCRequest> EnsureCached(const std::string& dlcName, const std::string& variant,
                                                     CachedCallback callback) = 0;
};

}  // namespace kl
