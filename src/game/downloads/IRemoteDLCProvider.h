#pragma once
// The game's remote content-pack provider: the bundle loader asks it for remote bundles, and the
// download scene fetches every remote pack through it. Registered in GameServices by the first
// scene and handed to kl::BundleResources::SetRemoteProvider.

#include <memory>
#include <string>
#include <vector>

#include "content/IDLCManager.h"
#include "content/IRemoteBundleProvider.h"

namespace kl {
class DLCRequest;
}

namespace game {

class IRemoteDLCProvider : public kl::IRemoteBundleProvider {
public:
    // The remote pack names, in the configuration's order.
    virtual std::vector<std::string> GetAllRemoteBundles() = 0;
    // The pack through the content-pack module (KLApp::DLC); null when there is no module.
    virtual std::shared_ptr<kl::DLCRequest> Fetch(const std::string& dlcName, kl::IDLCManager::BundleCallback callback) = 0;
    // Makes sure the pack's current version is in the versioned cache, without loading it.
    virtual std::shared_ptr<kl::DLCRequest> EnsureCached(const std::string& dlcName,
                                                         kl::IDLCManager::CachedCallback callback) = 0;
};

}  // namespace game
